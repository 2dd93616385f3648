/*
 * Turns frames, whose pixels are already palette indices, into indexed PNG or GIF data and sends
 * the encoded bytes through an OutputFile. write_png() does its whole job in one call. A GifWriter
 * needs open(), then add_frame() for each picture in playing order, then finish(), which commits
 * the output. Both libraries write through a callback, and when encoding fails the system error
 * kept by the OutputFile is preferred to the library's own message.
 */
#include "machine/capture/picture_files.h"

#include <gif_lib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace machine::capture {

// The triples lie end to end: entry 5 fills elements 15, 16 and 17.
Palette24 expand_dac(const Dac& dac) {
  Palette24 rgb{};
  for (int i = 0; i < dac_entries; ++i) {
    const DisplayColour c = display_colour(dac[i]);
    rgb[i * 3 + 0] = c.red;
    rgb[i * 3 + 1] = c.green;
    rgb[i * 3 + 2] = c.blue;
  }
  return rgb;
}

namespace {

struct PngError {
  std::jmp_buf jump;
  char message[256];
};

// libpng requires that its error handler never return, so this jumps to the setjmp in
// encode_png(). The text is copied first because the png struct is destroyed there before the
// caller reads the message.
void on_png_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(error->message, sizeof error->message, "%s", message);
  std::longjmp(error->jump, 1);
}

// Without a handler of its own, libpng would print warnings to standard error.
void on_png_warning(png_structp /*png*/, png_const_charp /*message*/) {}

void write_png_bytes(png_structp png, png_bytep bytes, png_size_t length) {
  if (!static_cast<OutputFile*>(png_get_io_ptr(png))->write(bytes, length)) {
    png_error(png, "write failed");
  }
}

// Nothing to do: the OutputFile keeps its own buffer, which commit() flushes.
void flush_png(png_structp /*png*/) {}

// Everything libpng touches lives here, so nothing with a destructor is
// skipped by its longjmp.
bool encode_png(OutputFile* file, const FrameView& view, const Palette24& rgb, PngError* error) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, error, on_png_error, on_png_warning);
  // There is no struct to pass to png_error() yet, so the message is filled in by hand.
  if (png == nullptr) {
    std::snprintf(error->message, sizeof error->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Returns 0 at first and 1 when on_png_error() jumps back. Both pointers are set before this
  // call and stay unchanged while a jump can still come, so they hold defined values in this
  // branch.
  if (setjmp(error->jump) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  // Tested only now because png_error() needs the jump target set just above.
  if (info == nullptr) {
    png_error(png, "out of memory");
  }
  png_set_write_fn(png, file, write_png_bytes, flush_png);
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
  OutputFile file;
  if (!file.open(path, error)) {
    return false;
  }
  PngError png_error{};
  if (!encode_png(&file, view, expand_dac(*view.dac), &png_error)) {
    // A failed write is told with the system's reason, not libpng's.
    *error = file.write_error();
    if (error->empty()) {
      *error = "cannot write " + path + ": " + png_error.message;
    }
    return false;
  }
  return file.commit(error);
}

// gif is non-null only between a successful open() and finish(); global holds the first frame's
// colours, against which later frames are compared.
struct GifWriter::State {
  GifFileType* gif = nullptr;
  bool screen_written = false;
  Palette24 global{};
};

GifWriter::GifWriter(std::string path)
    : path_(std::move(path)), state_(std::make_unique<State>()) {}

GifWriter::~GifWriter() {
  if (state_->gif != nullptr) {
    // Closing frees giflib's state but may also write through output_, which still exists because
    // members are destroyed after this body.
    int ignored = 0;
    EGifCloseFile(state_->gif, &ignored);
    state_->gif = nullptr;
  }
  // output_ then removes the unfinished file.
}

namespace {

std::string gif_error(const std::string& path, int code) {
  const char* text = GifErrorString(code);
  return "cannot write " + path + ": " + (text != nullptr ? text : "GIF error");
}

// giflib takes a count other than length as a failed write.
int write_gif_bytes(GifFileType* gif, const GifByteType* bytes, int length) {
  return static_cast<OutputFile*>(gif->UserData)->write(bytes, static_cast<std::size_t>(length))
             ? length
             : 0;
}

void fill_colour_map(ColorMapObject* map, const Palette24& rgb) {
  for (int i = 0; i < dac_entries; ++i) {
    map->Colors[i] = GifColorType{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
  }
}

}  // namespace

bool GifWriter::open(std::string* error) {
  if (!output_.open(path_, error)) {
    return false;
  }
  int code = 0;
  state_->gif = EGifOpen(&output_, write_gif_bytes, &code);
  if (state_->gif == nullptr) {
    output_.discard();
    *error = gif_error(path_, code);
    return false;
  }
  // Must precede the first add_frame(), because the version goes out with the screen descriptor
  // and the extensions written there belong to GIF89a.
  EGifSetGifVersion(state_->gif, true);
  return true;
}

// Needs a successful open() first, as gif is used without a test.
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
    // Stored before the comparison below, so the first frame matches it and relies on the global
    // map alone.
    state_->global = rgb;
    state_->screen_written = true;
  }
  GraphicsControlBlock control{};
  // Each frame covers the whole screen with opaque pixels, so nothing of the one left in place
  // shows through.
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
  // giflib copies the maps it is given, so this one is freed on success and failure alike.
  GifFreeMapObject(map);
  if (!ok) {
    *error = output_.write_error();
    if (error->empty()) {
      *error = gif_error(path_, gif->Error);
    }
  }
  return ok;
}

bool GifWriter::finish(std::string* error) {
  int code = 0;
  GifFileType* gif = state_->gif;
  // Cleared before closing, so the destructor cannot close the same handle again, whatever the
  // result.
  state_->gif = nullptr;
  if (EGifCloseFile(gif, &code) != GIF_OK) {
    *error = output_.write_error();
    if (error->empty()) {
      *error = gif_error(path_, code);
    }
    output_.discard();
    return false;
  }
  // Commit comes last because closing the GIF still writes its trailer into output_.
  return output_.commit(error);
}

}  // namespace machine::capture
