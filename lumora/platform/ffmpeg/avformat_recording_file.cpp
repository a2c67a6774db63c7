/*
 * Records a stream into an AVI file through libavformat, with every byte of the muxer going
 * through a file descriptor the object owns: writePacket and seek are the callbacks of its own
 * AVIOContext. open() sets up the muxer, one video stream and the header; write() muxes one packet
 * per frame and flushes it, then notes in end_ where the last whole frame ends. Any failure goes
 * through failed(), which cuts the file back to end_, marks it broken and frees everything.
 * AvformatRecordingFolder::create makes the file exclusively and hands its descriptor to
 * startAvformatRecording.
 */
#include "lumora/platform/ffmpeg/avformat_recording_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lumora/platform/posix/snapshot_folder.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace lumora {
namespace {

constexpr int kIoBufferSize = 64 * 1024;

class AvformatRecordingFile : public RecordingFile {
 public:
  explicit AvformatRecordingFile(int fd) : fd_(fd) {}
  ~AvformatRecordingFile() override { release(); }

  bool open(const RecordingFormat& format);
  bool write(std::span<const std::uint8_t> frame, std::int64_t tick, bool key) override;
  bool flush() override;
  bool close() override;

 private:
  static int writePacket(void* opaque, std::uint8_t* buf, int size);
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence);
  bool failed();
  void release();

  int fd_;
  AVFormatContext* context_ = nullptr;
  AVIOContext* io_ = nullptr;
  std::int64_t end_ = 0;  // the file's length after the last whole frame
  // Set after a failure or a successful close; from then on write, flush and close return false at
  // once.
  bool broken_ = false;
};

// Loops because write() may take fewer bytes than asked; EINTR is retried, and a write of zero
// bytes becomes EIO so the loop cannot spin. Returns size only once every byte is written.
int AvformatRecordingFile::writePacket(void* opaque, std::uint8_t* buf, int size) {
  auto* self = static_cast<AvformatRecordingFile*>(opaque);
  int done = 0;
  while (done < size) {
    ssize_t n = ::write(self->fd_, buf + done, std::size_t(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? AVERROR(errno) : AVERROR(EIO);
    done += int(n);
  }
  return size;
}

// AVSEEK_SIZE asks for the file's length, answered by fstat; the AVSEEK_FORCE bit is masked off so
// lseek sees only a plain whence.
std::int64_t AvformatRecordingFile::seek(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<AvformatRecordingFile*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat st;
    return ::fstat(self->fd_, &st) == 0 ? std::int64_t(st.st_size) : AVERROR(errno);
  }
  off_t at = ::lseek(self->fd_, off_t(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : std::int64_t(at);
}

bool AvformatRecordingFile::open(const RecordingFormat& format) {
  const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
  // A false return leaves what was already allocated to release(), which the destructor runs and
  // which also closes fd_.
  if (!avi || avformat_alloc_output_context2(&context_, avi, nullptr, nullptr) < 0) return false;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  if (!buffer) return false;
  // Write-only, with no read callback; `this` is the opaque pointer through which both callbacks
  // reach fd_.
  io_ = avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, &writePacket, &seek);
  if (!io_) {
    av_free(buffer);
    return false;
  }
  io_->seekable = AVIO_SEEKABLE_NORMAL;
  context_->pb = io_;
  // The context must not close pb itself; release() also clears pb before freeing the context.
  context_->flags |= AVFMT_FLAG_CUSTOM_IO;

  AVStream* stream = avformat_new_stream(context_, nullptr);
  if (!stream) return false;
  AVCodecParameters* par = stream->codecpar;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  par->codec_tag = format.fourcc;
  const AVCodecTag* tags[] = {avformat_get_riff_video_tags(), nullptr};
  // FourCC 0 means uncompressed rows, so raw video; any other FourCC is looked up in the RIFF
  // table, and its tag is kept whatever the lookup gives.
  par->codec_id = format.fourcc == 0 ? AV_CODEC_ID_RAWVIDEO : av_codec_get_id(tags, format.fourcc);
  par->width = format.width;
  // A negative height marks top-down rows; the stream's height is always positive.
  par->height = format.height < 0 ? -format.height : format.height;
  par->bits_per_coded_sample = format.bitCount;
  auto extra = format.extraBytes();
  if (!extra.empty()) {
    par->extradata =
        static_cast<std::uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata) return false;
    std::memcpy(par->extradata, extra.data(), extra.size());
    par->extradata_size = int(extra.size());
  }
  // One tick per time-base unit, so write() passes its tick straight in as pts.
  stream->time_base = AVRational{1, kRecordingTicksPerSecond};

  AVDictionary* options = nullptr;
  // The muxer writes uncompressed rows top-down unless told that they are bottom-up.
  if (format.fourcc == 0 && format.height > 0) av_dict_set(&options, "flipped_raw_rgb", "1", 0);
  int result = avformat_write_header(context_, &options);
  av_dict_free(&options);
  if (result < 0) return false;
  avio_flush(io_);
  if (io_->error < 0) return false;
  // end_ starts at the header's end, so a failure on the first frame truncates back to the header
  // alone.
  end_ = avio_tell(io_);
  return true;
}

bool AvformatRecordingFile::write(std::span<const std::uint8_t> frame, std::int64_t tick,
                                  bool key) {
  // The packet's size is an int, so larger frames are refused.
  if (broken_ || frame.size() > std::size_t(INT32_MAX)) return false;
  AVPacket* packet = av_packet_alloc();
  if (!packet) return failed();
  // The packet holds no buffer reference, so av_packet_free leaves the caller's bytes alone.
  packet->data = const_cast<std::uint8_t*>(frame.data());
  packet->size = int(frame.size());
  packet->pts = packet->dts = tick;
  packet->duration = 1;
  packet->stream_index = 0;
  if (key) packet->flags |= AV_PKT_FLAG_KEY;
  int result = av_write_frame(context_, packet);
  av_packet_free(&packet);
  if (result < 0) return failed();
  avio_flush(io_);
  if (io_->error < 0) return failed();
  // For example, with end_ at 10000, a 3000-byte frame that fails halfway is cut back to 10000
  // bytes by failed().
  end_ = avio_tell(io_);
  return true;
}

bool AvformatRecordingFile::flush() {
  if (broken_) return false;
  avio_flush(io_);
  if (io_->error < 0 || ::fdatasync(fd_) != 0) return failed();
  return true;
}

bool AvformatRecordingFile::close() {
  if (broken_) return false;
  if (av_write_trailer(context_) < 0) return failed();
  avio_flush(io_);
  if (io_->error < 0 || ::fdatasync(fd_) != 0) return failed();
  release();
  // release() has cleared every handle, so the destructor's release() does nothing.
  broken_ = true;  // closed: no more writes
  return true;
}

bool AvformatRecordingFile::failed() {
  // What the failed write left after the last whole frame goes; the trailer is never written.
  if (fd_ >= 0 && ::ftruncate(fd_, off_t(end_)) != 0) {
    // The file keeps a partial last chunk, which readers skip.
  }
  broken_ = true;
  release();
  return false;
}

void AvformatRecordingFile::release() {
  if (context_) {
    context_->pb = nullptr;
    avformat_free_context(context_);
    context_ = nullptr;
  }
  if (io_) {
    // avio_context_free does not free the I/O buffer, so it is freed first.
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace

std::unique_ptr<RecordingFile> startAvformatRecording(int fd, const RecordingFormat& format) {
  auto file = std::make_unique<AvformatRecordingFile>(fd);
  // On failure the file's destructor closes fd.
  if (!file->open(format)) return nullptr;
  return file;
}

std::string AvformatRecordingFolder::fullPath(const std::string& fileName) {
  return SnapshotFolder().fullPath(fileName);
}

RecordingOpen AvformatRecordingFolder::create(const std::string& fileName,
                                              const RecordingFormat& format) {
  RecordingOpen opened;
  // O_EXCL makes an existing name fail with EEXIST, reported as nameTaken.
  int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    opened.nameTaken = errno == EEXIST;
    return opened;
  }
  opened.file = startAvformatRecording(fd, format);
  // A recording that could not start leaves no file behind.
  if (!opened.file) ::unlink(fileName.c_str());
  return opened;
}

}  // namespace lumora
