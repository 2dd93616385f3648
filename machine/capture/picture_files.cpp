#include "machine/capture/picture_files.h"

#include <gif_lib.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "machine/capture/output_files.h"

namespace machine {

Palette24 expand_dac(const Dac& dac) {
  Palette24 rgb{};
  for (int i = 0; i < dac_entries; ++i) {
    rgb[i * 3 + 0] = expand_intensity(dac[i].red);
    rgb[i * 3 + 1] = expand_intensity(dac[i].green);
    rgb[i * 3 + 2] = expand_intensity(dac[i].blue);
  }
  return rgb;
}

std::string temporary_path_for(const std::string& path) {
  const std::size_t slash = path.find_last_of(output_files::folder_separators);
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + name + "." + std::to_string(output_files::process_id()) + ".tmp";
}

namespace {

std::string system_error(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

struct PngError {
  std::jmp_buf jump;
  char message[256];
};

void on_png_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(error->message, sizeof error->message, "%s", message);
  std::longjmp(error->jump, 1);
}

void on_png_warning(png_structp /*png*/, png_const_charp /*message*/) {}

// Everything libpng touches lives here, so nothing with a destructor is
// skipped by its longjmp.
bool encode_png(std::FILE* file, const FrameView& view, const Palette24& rgb, PngError* error) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, error, on_png_error, on_png_warning);
  if (png == nullptr) {
    std::snprintf(error->message, sizeof error->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (setjmp(error->jump) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  if (info == nullptr) {
    png_error(png, "out of memory");
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, frame_width, frame_height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[dac_entries];
  for (int i = 0; i < dac_entries; ++i) {
    palette[i] = png_color{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
  }
  png_set_PLTE(png, info, palette, dac_entries);
  png_write_info(png, info);
  for (int row = 0; row < frame_height; ++row) {
    // libpng's row type is not const-qualified; it only reads the row.
    png_write_row(png, const_cast<png_bytep>(view.frame_memory + row * frame_width));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png(const std::string& path, const FrameView& view, std::string* error) {
  const std::string temporary = temporary_path_for(path);
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    *error = system_error("cannot create", temporary);
    return false;
  }
  PngError png_error{};
  const bool encoded = encode_png(file, view, expand_dac(*view.dac), &png_error);
  const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
  const int saved_errno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!encoded || !flushed || !closed) {
    errno = saved_errno;
    *error = encoded ? system_error("cannot write", path)
                     : "cannot write " + path + ": " + png_error.message;
    std::remove(temporary.c_str());
    return false;
  }
  if (!output_files::replace(temporary, path)) {
    *error = system_error("cannot write", path);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

struct GifWriter::State {
  GifFileType* gif = nullptr;
  bool screen_written = false;
  Palette24 global{};
};

GifWriter::GifWriter(std::string path)
    : path_(std::move(path)),
      temporary_path_(temporary_path_for(path_)),
      state_(std::make_unique<State>()) {}

GifWriter::~GifWriter() {
  if (state_->gif != nullptr) {
    int ignored = 0;
    EGifCloseFile(state_->gif, &ignored);
    state_->gif = nullptr;
    std::remove(temporary_path_.c_str());
  }
}

namespace {

std::string gif_error(const std::string& path, int code) {
  const char* text = GifErrorString(code);
  return "cannot write " + path + ": " + (text != nullptr ? text : "GIF error");
}

void fill_colour_map(ColorMapObject* map, const Palette24& rgb) {
  for (int i = 0; i < dac_entries; ++i) {
    map->Colors[i] = GifColorType{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
  }
}

}  // namespace

bool GifWriter::open(std::string* error) {
  const int fd = output_files::create(temporary_path_);
  if (fd < 0) {
    *error = system_error("cannot create", temporary_path_);
    return false;
  }
  int code = 0;
  state_->gif = EGifOpenFileHandle(fd, &code);
  if (state_->gif == nullptr) {
    ::close(fd);
    std::remove(temporary_path_.c_str());
    *error = gif_error(path_, code);
    return false;
  }
  EGifSetGifVersion(state_->gif, true);
  return true;
}

bool GifWriter::add_frame(const FrameView& view, int delay_centiseconds, std::string* error) {
  GifFileType* gif = state_->gif;
  const Palette24 rgb = expand_dac(*view.dac);
  ColorMapObject* map = GifMakeMapObject(dac_entries, nullptr);
  if (map == nullptr) {
    *error = "cannot write " + path_ + ": out of memory";
    return false;
  }
  fill_colour_map(map, rgb);
  bool ok = true;
  if (!state_->screen_written) {
    ok = EGifPutScreenDesc(gif, frame_width, frame_height, 8, 0, map) == GIF_OK;
    // Loop for ever.
    static const GifByteType application[] = "NETSCAPE2.0";
    static const GifByteType loop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, application) == GIF_OK &&
         EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    state_->global = rgb;
    state_->screen_written = true;
  }
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay_centiseconds;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType control_bytes[4];
  EGifGCBToExtension(&control, control_bytes);
  ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control_bytes) == GIF_OK;
  // A frame whose colours differ from the first carries its own map.
  ColorMapObject* local = rgb == state_->global ? nullptr : map;
  ok = ok && EGifPutImageDesc(gif, 0, 0, frame_width, frame_height, false, local) == GIF_OK;
  for (int row = 0; ok && row < frame_height; ++row) {
    // giflib's line type is not const-qualified; it only reads the line.
    auto* line = const_cast<GifPixelType*>(view.frame_memory + row * frame_width);
    ok = EGifPutLine(gif, line, frame_width) == GIF_OK;
  }
  GifFreeMapObject(map);
  if (!ok) {
    *error = gif_error(path_, gif->Error);
  }
  return ok;
}

bool GifWriter::finish(std::string* error) {
  int code = 0;
  GifFileType* gif = state_->gif;
  state_->gif = nullptr;
  if (EGifCloseFile(gif, &code) != GIF_OK) {
    *error = gif_error(path_, code);
    std::remove(temporary_path_.c_str());
    return false;
  }
  if (!output_files::replace(temporary_path_, path_)) {
    *error = system_error("cannot write", path_);
    std::remove(temporary_path_.c_str());
    return false;
  }
  return true;
}

}  // namespace machine
