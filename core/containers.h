// All container kinds of the base library.
#pragma once

#include "core/array_companion.h"
#include "core/boxes.h"
#include "core/container_mem.h"
#include "core/fsarr.h"
#include "core/list_files.h"
#include "core/lists.h"
#include "core/lnvec.h"
#include "core/num_arrays.h"
#include "core/queues.h"
#include "core/stacks.h"
#include "core/tree_maps.h"
#include "core/wsarr.h"
