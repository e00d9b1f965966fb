// The JSON document library: handle-based documents and nodes in one process-wide store.
#pragma once

#include "json/args.h"
#include "json/chat.h"
#include "json/conveniences.h"
#include "json/duplicate.h"
#include "json/editing.h"
#include "json/error.h"
#include "json/getters.h"
#include "json/load.h"
#include "json/node.h"
#include "json/obj_tree.h"
#include "json/parser.h"
#include "json/path.h"
#include "json/serializer.h"
#include "json/setters.h"
#include "json/store.h"
#include "json/text.h"
