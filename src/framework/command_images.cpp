// The images of the commands: icons from resources or the framework's own
// drawings, each with a disabled look derived in the scheme's colours.
#include "framework/application.h"

#include "base/os_bits.h"
#include "framework/chrome_drawing.h"
#include "framework/framework_images.h"

namespace framework {

int Application::AddImage(uint16_t image_id, int source, uint32_t image_flags) {
  Image image;
  image.id = image_id;
  image.source = source;
  image.flags = image_flags;
  if (!(image_flags & kImageColourSwatch)) {
    if (source >= 0) {
      // On 95, 98, NT 4 and 2000 the 16-colour image reads better than a
      // reduced true-colour one.
      UINT load = (os_bits_ & base::kOsOlderThanXp) ? LR_VGACOLOR : LR_DEFAULTCOLOR;
      image.icon.Reset(static_cast<HICON>(
          ::LoadImageA(instance_, MAKEINTRESOURCEA(source), IMAGE_ICON, 16, 16, load)));
    } else {
      image.icon.Reset(MakeFrameworkIcon(image_id));
    }
    if (!image.icon) return kErrorImage;
    image.disabled.Reset(MakeDisabledIcon(image.icon.Get(), graphics_.Entry(kPaletteLightEdge),
                                          graphics_.Entry(kPaletteShadow)));
  }
  int position = 0;
  while (position < images_.Count() && images_[position].id < image_id) ++position;
  // A refused image frees its icons as it goes.
  if (images_.Insert(position, std::move(image)) < 0) return kErrorImage;
  return 0;
}

const Application::Image* Application::FindImage(uint16_t image_id) const {
  for (const Image& image : images_)
    if (image.id == image_id) return &image;
  return nullptr;
}

HICON Application::ImageIcon(uint16_t image_id) const {
  const Image* image = FindImage(image_id);
  return image ? image->icon.Get() : nullptr;
}

HICON Application::DisabledImageIcon(uint16_t image_id) const {
  const Image* image = FindImage(image_id);
  if (!image) return nullptr;
  return image->disabled ? image->disabled.Get() : image->icon.Get();
}

bool Application::IsSwatchImage(uint16_t image_id) const {
  const Image* image = FindImage(image_id);
  return image && (image->flags & kImageColourSwatch);
}

void Application::RebuildDisabledImages() {
  // The disabled images are drawn in the scheme's colours.
  for (Image& image : images_) {
    if (!image.icon) continue;
    image.disabled.Reset(MakeDisabledIcon(image.icon.Get(), graphics_.Entry(kPaletteLightEdge),
                                          graphics_.Entry(kPaletteShadow)));
  }
}

}  // namespace framework
