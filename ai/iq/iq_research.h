// "IQTools::Research": the web research of the web tools offered in the IQ family, run on the calling thread.
#pragma once

#include <cstdint>

int32_t FM_IQ_Research(int32_t requestDoc);
