#include "support/test_machine.h"
