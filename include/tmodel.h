/*
 * tmodel.h - the former place of <orvik/tmodel.h>, kept so that code written for it
 * still builds. New code: #include <orvik/tmodel.h>.
 */
#include "orvik/tmodel.h"
