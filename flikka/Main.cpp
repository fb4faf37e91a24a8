#include "common/Arguments.h"
#include "common/Stops.h"
#include "flikka/SlideShow.h"

int main(int argc, char** argv) {
  InitProcess();
  InitArguments(argc, argv);
  RunSlideShow();
}
