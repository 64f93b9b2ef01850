// The image tool's own source, its entry renamed so the fuzz target can run
// it as a function.
#define main cdrw_image_main
#include "cdrw_image.cpp"
