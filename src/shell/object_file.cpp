#include "shell/object_file.h"

ObjectFile objectFile = {nullptr, 0, false, {}};
LoadRules objectLoadRules = defaultLoadRules;
