// The test machine: a booted virtual PC with a clean door and a temporary board directory.
// FIXME: the helper building the foundation fills this in.
#pragma once
