/*
 * orvik/version.h - the version of the orvik library. C99 and C++.
 *
 * Written by CMake from project(VERSION) in CMakeLists.txt (template
 * cmake/version.h.in) whenever configuring changes it; edit the version there
 * and commit this file with it.
 */
#ifndef ORVIK_VERSION_H
#define ORVIK_VERSION_H

#define ORVIK_VERSION_MAJOR 0
#define ORVIK_VERSION_MINOR 1
#define ORVIK_VERSION_PATCH 0
/* "MAJOR.MINOR.PATCH" */
#define ORVIK_VERSION_STRING "0.1.0"

#endif /* ORVIK_VERSION_H */
