// The image reader and writer the renderer uses, compiled here: the desktop links Debian's
// built library, the web build compiles the same single-header sources.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
