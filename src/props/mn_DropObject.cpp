// The dropped prop has nothing of its own beyond the shared behaviour.
#include "props/mn_DropObject.h"
