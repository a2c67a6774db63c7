// Fakes for the file transfer: one shared log of everything asked of them, in order.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumora/core/file_transfer.h"

namespace lumora::testing {

using Log = std::vector<std::string>;

// Records choose, progress, close progress and message calls in the shared log in call order, but
// keeps progress ranges and positions in their own vectors, so the log shows no progress steps.
class FakeTransferHost : public TransferHost {
 public:
  explicit FakeTransferHost(Log& log) : log_(log) {}
  std::optional<ChosenFile> chooseFile() override {
    log_.push_back("choose");
    // Returns whatever the test stored in `chosen`; left empty, the host reports that no file was
    // chosen.
    return chosen;
  }
  void showProgress(const std::string& path) override { log_.push_back("progress " + path); }
  void setProgressRange(int maximum) override { ranges.push_back(maximum); }
  void setProgressPosition(int position) override { positions.push_back(position); }
  void closeProgress() override { log_.push_back("close progress"); }
  // Cancellation turns on by count of recorded positions: with cancelAfterPositions 2 it answers
  // false until two positions are set, then true. With 0 it cancels before any position, and the
  // default of 1 << 30 never triggers it in practice.
  bool cancelRequested() override { return int(positions.size()) >= cancelAfterPositions; }
  void showMessage(const std::string& text) override { log_.push_back("message " + text); }

  std::optional<ChosenFile> chosen;
  std::vector<int> ranges;
  std::vector<int> positions;
  int cancelAfterPositions = 1 << 30;

 private:
  Log& log_;
};

// Holds references to the network's log, send sizes and wire bytes, so those stay readable after
// the connection is destroyed; the network and log must outlive it.
class FakeConnection : public OutboundStream {
 public:
  FakeConnection(Log& log, std::vector<std::size_t>& sends, std::string& wire, int failAtSend,
                 ServerAnswer answer)
      : log_(log), sends_(sends), wire_(wire), failAtSend_(failAtSend), answer_(answer) {}
  // Logging the destruction lets a test check when the code under test drops the connection
  // relative to the other logged steps.
  ~FakeConnection() override { log_.push_back("close connection"); }
  bool sendAll(std::span<const std::uint8_t> bytes) override {
    // The index counts successful sends so far: with failAtSend_ 1 the first send is recorded and
    // the second returns false without being recorded; -1 never matches.
    if (int(sends_.size()) == failAtSend_) return false;
    sends_.push_back(bytes.size());
    wire_.append(bytes.begin(), bytes.end());
    return true;
  }
  ServerAnswer finishSending(std::chrono::milliseconds bound) override {
    // For a 5 second bound this logs "finish 5000 ms", then returns the answer fixed at connect
    // time.
    log_.push_back("finish " + std::to_string(bound.count()) + " ms");
    return answer_;
  }

 private:
  Log& log_;
  std::vector<std::size_t>& sends_;
  std::string& wire_;
  int failAtSend_;
  ServerAnswer answer_;
};

// Set the public fields before connect: each connection copies failAtSend and answer then, while
// sends and wire stay shared by every connection.
class FakeNetwork : public OutboundNetwork {
 public:
  explicit FakeNetwork(Log& log) : log_(log) {}
  std::unique_ptr<OutboundStream> connect(const std::string& address, std::uint16_t port) override {
    log_.push_back("connect " + address + ":" + std::to_string(port));
    // The attempt is logged before the refusal, so a refused connect still shows in the log.
    if (refuse) return nullptr;
    return std::make_unique<FakeConnection>(log_, sends, wire, failAtSend, answer);
  }
  void cancel() override { log_.push_back("cancel"); }

  bool refuse = false;
  int failAtSend = -1;  // index of the send that fails: 0 length, 1 name, 2... data
  ServerAnswer answer = ServerAnswer::Closed;  // to the end of the data
  std::vector<std::size_t> sends;
  std::string wire;

 private:
  Log& log_;
};

class FakeOpenFile : public OpenFile {
 public:
  FakeOpenFile(Log& log, std::string content, std::uint64_t size, int failAtRead)
      : log_(log), content_(std::move(content)), size_(size), failAtRead_(failAtRead) {}
  ~FakeOpenFile() override { log_.push_back("close file"); }
  std::uint64_t size() const override { return size_; }
  long read(std::span<std::uint8_t> into) override {
    // reads_ advances even on the failing read, and position_ stays put, so a later read continues
    // where the last good one ended.
    if (reads_++ == failAtRead_) return -1;
    // Serves only the stored content whatever size() reports: 10 bytes read through a 4-byte
    // buffer give 4, 4, 2, then 0.
    std::size_t n = std::min(into.size(), content_.size() - position_);
    std::copy_n(content_.begin() + long(position_), n, into.begin());
    position_ += n;
    return long(n);
  }

 private:
  Log& log_;
  std::string content_;
  std::uint64_t size_;
  int failAtRead_;
  int reads_ = 0;
  std::size_t position_ = 0;
};

class FakeFileSource : public FileSource {
 public:
  explicit FakeFileSource(Log& log) : log_(log) {}
  std::optional<std::uint64_t> sizeOf(const std::string& path) override {
    if (!files.count(path)) return std::nullopt;
    // count() has already ruled out a missing path, so files[path] adds no entry; reportedSize
    // overrides the size of every file.
    return reportedSize ? *reportedSize : files[path].size();
  }
  std::unique_ptr<OpenFile> open(const std::string& path) override {
    log_.push_back("open " + path);
    // Open is logged before any check, so failed opens appear too; unopenable fails even paths
    // that exist.
    if (!files.count(path) || unopenable) return nullptr;
    const std::string& content = files[path];
    // The open file gets its own copy of the content, so later edits to `files` don't reach it.
    return std::make_unique<FakeOpenFile>(
        log_, content, reportedSize ? *reportedSize : content.size(), failAtRead);
  }

  std::map<std::string, std::string> files;
  std::optional<std::uint64_t> reportedSize;  // a size other than the content's
  bool unopenable = false;
  int failAtRead = -1;

 private:
  Log& log_;
};

}  // namespace lumora::testing
