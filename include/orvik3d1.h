/*
 * orvik3d1.h - the former place of <orvik/orvik3d1.h>, kept so that code written for it
 * still builds. New code: #include <orvik/orvik3d1.h>.
 */
#include "orvik/orvik3d1.h"
