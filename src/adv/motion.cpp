#include "adv/motion.h"

void Blur_init() {}
