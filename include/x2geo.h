/*
 * x2geo.h - the former place of <orvik/x2geo.h>, kept so that code written for it
 * still builds. New code: #include <orvik/x2geo.h>.
 */
#include "orvik/x2geo.h"
