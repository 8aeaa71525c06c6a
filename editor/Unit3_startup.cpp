// The start-up load of the register's goods and payment names.
#include "editor/Unit3.h"

void LoadRegisterLists() {}
