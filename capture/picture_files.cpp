/*
 * Encodes captured frames as PNG stills or as one looping GIF and writes them through OutputFile.
 * encode() is const and works in memory alone, so frames can be encoded side by side, while
 * write() touches the files and, for the GIF, must get its batches in frame order. Each PNG is
 * committed on its own; the GIF is stitched from one-frame GIFs into a single file that finish()
 * ends and commits. begin() must have set the GIF's shared colours before encode() runs.
 */
#include "capture/picture_files.h"

#include <gif_lib.h>

#include <cstdio>
#include <cstring>

#include "picture/indexed_png.h"

namespace capture {

// Entry i fills bytes 3i to 3i + 2 as red, green, blue: entry 2 goes to 6, 7 and 8.
Palette24 expand_dac(const machine::Dac& dac) {
  Palette24 rgb{};
  for (int i = 0; i < machine::dac_entries; ++i) {
    const machine::DisplayColour c = display_colour(dac[i]);
    rgb[i * 3 + 0] = c.red;
    rgb[i * 3 + 1] = c.green;
    rgb[i * 3 + 2] = c.blue;
  }
  return rgb;
}

std::string png_frame_path(const std::string& folder, long frame) {
  // Five digits are a minimum: frame 7 gives "/frame-00007.png", and 123456 keeps its six. Even
  // the longest 64-bit value, 20 characters with its sign, needs 7 + 20 + 4 and the closing null,
  // just the 32 here.
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%05ld.png", frame);
  return folder + name;
}

PngFolderEncoder::~PngFolderEncoder() {
  if (made_folder_) {
    host::file_system::remove_empty_folder(folder_);
  }
}

bool PngFolderEncoder::open(std::string* error) {
  return check_output_folder(folder_, &made_folder_, error);
}

EncodedBatch PngFolderEncoder::encode(const FrameBatch& batch) const {
  EncodedBatch encoded;
  for (const CapturedFrame& frame : batch) {
    EncodedPiece& piece = encoded.pieces.emplace_back();
    piece.pts = frame.number;
    if (!picture::encode_indexed_png(frame.view(), &piece.bytes)) {
      encoded.error = "cannot write " + png_frame_path(folder_, frame.number) + ": out of memory";
      break;
    }
  }
  return encoded;
}

bool PngFolderEncoder::write(EncodedBatch& encoded, std::string* error) {
  for (const EncodedPiece& piece : encoded.pieces) {
    // A new OutputFile for each piece: an early return destroys it and so removes its temporary,
    // while stills already committed stay.
    OutputFile file;
    if (!file.open(png_frame_path(folder_, static_cast<long>(piece.pts)), error)) {
      return false;
    }
    if (!file.write(piece.bytes.data(), piece.bytes.size())) {
      *error = file.write_error();
      return false;
    }
    if (!file.commit(error)) {
      return false;
    }
  }
  return true;
}

namespace {

// What giflib puts before a frame's own blocks: the signature, the screen
// descriptor and the global colour table.
constexpr std::size_t gif_header_bytes = 6 + 7 + 3 * machine::dac_entries;
constexpr std::uint8_t gif_trailer = 0x3B;

// giflib calls this with its output and takes a result other than size as a failed write. UserData
// is the vector given to EGifOpen.
int append_gif_bytes(GifFileType* gif, const GifByteType* bytes, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + size);
  return size;
}

void fill_colour_map(ColorMapObject* map, const Palette24& rgb) {
  for (int i = 0; i < machine::dac_entries; ++i) {
    map->Colors[i] = GifColorType{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
  }
}

std::string gif_error(const std::string& path, int code) {
  const char* text = GifErrorString(code);
  return "cannot write " + path + ": " + (text != nullptr ? text : "GIF error");
}

// One frame as a whole GIF of its own in memory: the header, then the
// frame's control extension and picture, then the trailer. Every frame's
// header is the same, so the file is the first header and every frame's
// middle part.
bool encode_gif_frame(const CapturedFrame& frame, const Palette24& global, int delay_centiseconds,
                      std::vector<std::uint8_t>* out, int* code) {
  GifFileType* gif = EGifOpen(out, append_gif_bytes, code);
  if (gif == nullptr) {
    return false;
  }
  // Extension blocks belong to GIF89, and the version goes out with the screen descriptor, so it
  // is set before that.
  EGifSetGifVersion(gif, true);
  const Palette24 rgb = expand_dac(frame.dac);
  ColorMapObject* global_map = GifMakeMapObject(machine::dac_entries, nullptr);
  ColorMapObject* local_map = GifMakeMapObject(machine::dac_entries, nullptr);
  bool ok = global_map != nullptr && local_map != nullptr;
  if (ok) {
    fill_colour_map(global_map, global);
    fill_colour_map(local_map, rgb);
    ok = EGifPutScreenDesc(gif, machine::frame_width, machine::frame_height, 8, 0, global_map) ==
         GIF_OK;
  }
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay_centiseconds;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType control_bytes[4];
  EGifGCBToExtension(&control, control_bytes);
  ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control_bytes) == GIF_OK;
  // A frame with the file's own colours carries no local table, which saves 3 bytes for each DAC
  // entry.
  ColorMapObject* local = rgb == global ? nullptr : local_map;
  ok = ok && EGifPutImageDesc(gif, 0, 0, machine::frame_width, machine::frame_height, false,
                              local) == GIF_OK;
  for (int row = 0; ok && row < machine::frame_height; ++row) {
    // giflib's line type is not const-qualified; it only reads the line.
    auto* line = const_cast<GifPixelType*>(frame.frame_memory.data() + row * machine::frame_width);
    ok = EGifPutLine(gif, line, machine::frame_width) == GIF_OK;
  }
  // The error is read here because EGifCloseFile frees gif.
  if (!ok) {
    *code = gif->Error;
  }
  int close_code = 0;
  if (EGifCloseFile(gif, &close_code) != GIF_OK && ok) {
    *code = close_code;
    ok = false;
  }
  GifFreeMapObject(global_map);
  GifFreeMapObject(local_map);
  // GifEncoder::write() subtracts the header and one trailer byte from this size, and the
  // arithmetic is unsigned: a shorter piece would wrap round to a huge length.
  return ok && out->size() > gif_header_bytes + 1 && out->back() == gif_trailer;
}

}  // namespace

bool GifEncoder::open(std::string* error) {
  return file_.open(path_, error);
}

EncodedBatch GifEncoder::encode(const FrameBatch& batch) const {
  EncodedBatch encoded;
  for (const CapturedFrame& frame : batch) {
    EncodedPiece& piece = encoded.pieces.emplace_back();
    int code = E_GIF_ERR_NOT_ENOUGH_MEM;
    if (!encode_gif_frame(frame, global_, delay_centiseconds_, &piece.bytes, &code)) {
      encoded.error = gif_error(path_, code);
      break;
    }
  }
  return encoded;
}

bool GifEncoder::write(EncodedBatch& encoded, std::string* error) {
  bool ok = true;
  for (const EncodedPiece& piece : encoded.pieces) {
    // The first piece supplies the header for the whole file. The loop block has to stand after
    // the colour table and before the first frame's blocks.
    if (!header_written_) {
      // Loop for ever.
      static const std::uint8_t loop[] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                          'E',  '2',  '.', '0', 3,   1,   0,   0,   0};
      ok =
          ok && file_.write(piece.bytes.data(), gif_header_bytes) && file_.write(loop, sizeof loop);
      header_written_ = true;
    }
    // Leaves out the piece's own header and trailer: a piece of gif_header_bytes + 501 bytes adds
    // 500.
    ok = ok && file_.write(piece.bytes.data() + gif_header_bytes,
                           piece.bytes.size() - gif_header_bytes - 1);
  }
  if (!ok) {
    *error = file_.write_error();
    file_.discard();
  }
  return ok;
}

bool GifEncoder::finish(std::string* error) {
  // The file's one trailer, left off each piece in write(). A regular file already at the path
  // keeps its old content until commit() renames the new one over it.
  if (!file_.write(&gif_trailer, 1)) {
    *error = file_.write_error();
    file_.discard();
    return false;
  }
  return file_.commit(error);
}

}  // namespace capture
