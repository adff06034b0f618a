// FIXME: placeholder until the helpers land.
#include "bbs/conference.h"
#include "bbs/door.h"
#include "bbs/node_status.h"
#include "bbs/string_base.h"
#include "platform/process.h"
