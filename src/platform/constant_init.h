// YAK_CONSTINIT: a global state the compiler makes, all of it, at compile time, so that its pages
// are left untouched at start-up until the program uses them. GCC makes a state holding
// std::string or std::vector constant when asked; clang with libstdc++ cannot, and there the
// state stays as it was, made by a start-up constructor.
#pragma once

#if defined(__clang__)
#define YAK_CONSTINIT
#else
#define YAK_CONSTINIT constinit
#endif
