/*
 * Adds restart markers to a JPEG frame without re-quantising it, using libjpeg's coefficient
 * transcoding. The frame is read only as far as its DCT coefficients, which are copied into a
 * compressor that has a restart interval. The compressor writes into a malloc'd buffer that
 * doubles whenever it fills. Any libjpeg error longjmps back into transcode, which destroys both
 * objects and returns false. addRestartMarkers owns the buffer, copies the result out on success
 * and frees the buffer either way.
 */
#include "tools/camserver/restart_markers.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace camserver {

namespace {

// libjpeg reports errors by calling error_exit, which must not return: it jumps back here.
struct JumpingErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void jumpOut(j_common_ptr info) {
  // info->err points at `manager`, the struct's first member, so the cast recovers the whole
  // JumpingErrors with its jump buffer.
  std::longjmp(reinterpret_cast<JumpingErrors*>(info->err)->jump, 1);
}

// Drops libjpeg's warning and trace messages instead of printing them.
void stayQuiet(j_common_ptr, int) {}

// The new frame in one malloc'd block that grows by doubling; whoever made it frees `data`.
struct GrowingDestination {
  jpeg_destination_mgr manager;
  unsigned char* data;
  std::size_t capacity;
  std::size_t size;
};

GrowingDestination* destinationOf(j_compress_ptr info) {
  return reinterpret_cast<GrowingDestination*>(info->dest);
}

void startWriting(j_compress_ptr) {}

boolean growBuffer(j_compress_ptr info) {
  GrowingDestination* d = destinationOf(info);
  // libjpeg calls this only when every byte is used. The capacity doubles (for example, 29096
  // becomes 58192), and writing resumes at the old end.
  auto* bigger = static_cast<unsigned char*>(std::realloc(d->data, d->capacity * 2));
  // error_exit is jumpOut, which does not return. `d->data` still holds the old block, so the
  // caller frees it.
  if (!bigger) info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
  d->manager.next_output_byte = bigger + d->capacity;
  d->manager.free_in_buffer = d->capacity;
  d->data = bigger;
  d->capacity *= 2;
  return TRUE;
}

void finishWriting(j_compress_ptr info) {
  GrowingDestination* d = destinationOf(info);
  // Bytes written are the capacity minus the space left free.
  d->size = d->capacity - d->manager.free_in_buffer;
}

// Only plain C objects live in this function: longjmp skips no destructor.
bool transcode(const unsigned char* in, unsigned long inSize, RestartSpacing spacing,
               GrowingDestination* out) {
  jpeg_decompress_struct source;
  jpeg_compress_struct target;
  JumpingErrors errors;
  std::memset(&source, 0, sizeof source);
  std::memset(&target, 0, sizeof target);
  // Both objects share one error manager, so an error in either one jumps to the same cleanup.
  source.err = target.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jumpOut;
  errors.manager.emit_message = stayQuiet;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&target);
    jpeg_destroy_decompress(&source);
    return false;
  }
  jpeg_create_decompress(&source);
  jpeg_create_compress(&target);
  jpeg_mem_src(&source, in, inSize);
  // A stream without a complete image header takes the same path as a library error.
  if (jpeg_read_header(&source, TRUE) != JPEG_HEADER_OK) std::longjmp(errors.jump, 1);
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&source);
  // Copies the image size, sampling factors and quantisation tables, so the coefficients fit the
  // new frame unchanged.
  jpeg_copy_critical_parameters(&source, &target);
  // When both are set, `rows` wins and `mcus` is ignored. When both are zero, restart_interval
  // stays 0.
  if (spacing.rows > 0)
    target.restart_in_rows = spacing.rows;
  else
    target.restart_interval = unsigned(spacing.mcus);
  out->manager.init_destination = startWriting;
  out->manager.empty_output_buffer = growBuffer;
  out->manager.term_destination = finishWriting;
  out->manager.next_output_byte = out->data;
  out->manager.free_in_buffer = out->capacity;
  target.dest = &out->manager;
  jpeg_write_coefficients(&target, coefficients);
  jpeg_finish_compress(&target);
  // The source is finished only after the compressor, because the coefficient arrays belong to the
  // source and must stay alive until they have been written.
  jpeg_finish_decompress(&source);
  jpeg_destroy_compress(&target);
  jpeg_destroy_decompress(&source);
  return true;
}

}  // namespace

bool addRestartMarkers(std::span<const std::uint8_t> jpeg, RestartSpacing spacing,
                       std::vector<std::uint8_t>& out) {
  // Rejects negative spacings and an MCU count above what DRI's 16-bit field can hold.
  if (jpeg.empty() || spacing.rows < 0 || spacing.mcus < 0 || spacing.mcus > kMaxRestartMcus)
    return false;
  GrowingDestination destination{};
  // The first guess is the input plus a quarter plus 4096 bytes; a 20000-byte frame starts at
  // 29096. growBuffer handles any output that is larger.
  destination.capacity = jpeg.size() + jpeg.size() / 4 + 4096;
  destination.data = static_cast<unsigned char*>(std::malloc(destination.capacity));
  if (!destination.data) return false;
  bool ok = transcode(jpeg.data(), static_cast<unsigned long>(jpeg.size()), spacing, &destination);
  // `out` is replaced only on success.
  if (ok) out.assign(destination.data, destination.data + destination.size);
  std::free(destination.data);
  return ok;
}

}  // namespace camserver
