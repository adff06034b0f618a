#include "boardtool/board_files.h"
