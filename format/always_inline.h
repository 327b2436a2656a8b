#pragma once
// The steps of the loops over a text's lines and bytes are inlined where the compiler allows:
// a call for every line or word would cost as much as what most of them need.

#if defined(__GNUC__)
#define VELT_INLINE [[gnu::always_inline]] inline
#else
#define VELT_INLINE inline
#endif
