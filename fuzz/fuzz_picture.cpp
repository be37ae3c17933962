// Picture loading on arbitrary bytes, with the real size caps: no crash, no undefined behaviour,
// a refusal always says why, and whatever is accepted has the size it declares, within the caps.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "forms/picture.h"
#include "forms/picture_guard.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Picture picture;
  std::string error;
  if (DecodePictureBytes(data, size, "fuzz", picture, error)) {
    Check(picture.width > 0 && picture.height > 0);
    Check(picture.width <= kMaxPictureSide && picture.height <= kMaxPictureSide);
    Check(picture.rgb.size() == static_cast<std::size_t>(picture.width) * picture.height * 3);
    Check(picture.rgb.size() <= kMaxPictureBytes);
  } else {
    Check(error.find("'fuzz'") != std::string::npos);
  }
  return 0;
}
