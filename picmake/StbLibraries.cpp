// stb_image, compiled once, with only the decoders picmake takes from it:
// GIF and BMP. PNG goes through libpng, JPEG through libjpeg (stb's Huffman
// table builder overruns on hostile tables), and netpbm through picmake's own
// reader, which scales samples by the file's maximum value.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_FAILURE_USERMSG
// No GIF or BMP side picmake takes comes near this.
#define STBI_MAX_DIMENSIONS (1 << 16)
#include <stb_image.h>
