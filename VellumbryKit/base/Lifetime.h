#pragma once

// Marks for clang's check of views that outlive what they view (-Wdangling); other compilers
// take them as nothing.
//
// VELLUMBRY_VIEW_TYPE on a class: its values point into something they do not own.
// VELLUMBRY_LIFETIME_BOUND after a member function: what it returns points into the object.
#if defined(__clang__) && __has_cpp_attribute(gsl::Pointer) && __has_cpp_attribute(clang::lifetimebound)
#define VELLUMBRY_VIEW_TYPE [[gsl::Pointer]]
#define VELLUMBRY_LIFETIME_BOUND [[clang::lifetimebound]]
#else
#define VELLUMBRY_VIEW_TYPE
#define VELLUMBRY_LIFETIME_BOUND
#endif
