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

// YAK_LARGE_ZEROS: a large global of zeros that start-up touches little or not at all, placed
// after the program's other zeroed globals (in .lbss, which the linker puts after .bss), so that
// it does not spread the small states that start-up touches over more pages. GCC marks .lbss as
// zeros; clang would store the zeros in the file, so there the global stays where it was.
#if defined(__clang__)
#define YAK_LARGE_ZEROS
#else
#define YAK_LARGE_ZEROS [[gnu::section(".lbss")]]
#endif
