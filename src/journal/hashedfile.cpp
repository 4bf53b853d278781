// SPDX-License-Identifier: GPL-3.0-or-later
// Output files hashed as they are written, on this thread or on one of their own.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "journal/journal.h"

namespace journal {

// The hashing thread: pieces are copied to it and hashed in the order
// given; a writer that runs ahead by more than a few pieces waits. The
// copies' buffers are used again, so that the pages are not new each time.
class HashedFile::Background {
 public:
  explicit Background(crypto::Sha256& hash) : hash_(hash), worker_([this] { Run(); }) {}
  ~Background() {
    {
      const std::lock_guard guard(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
  }

  void Add(std::string_view bytes) {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return pending_.size() < kMostPending; });
    std::string piece;
    if (!spare_.empty()) {
      piece = std::move(spare_.back());
      spare_.pop_back();
    }
    guard.unlock();
    piece.assign(bytes);
    guard.lock();
    pending_.push_back(std::move(piece));
    changed_.notify_all();
  }

  // Returns when every piece given is in the hash.
  void Wait() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return pending_.empty() && !hashing_; });
  }

 private:
  static constexpr std::size_t kMostPending = 4;

  void Run() {
    std::unique_lock guard(lock_);
    for (;;) {
      changed_.wait(guard, [this] { return stopping_ || !pending_.empty(); });
      if (pending_.empty()) return;
      std::string piece = std::move(pending_.front());
      pending_.pop_front();
      hashing_ = true;
      guard.unlock();
      hash_.Update(piece);
      guard.lock();
      spare_.push_back(std::move(piece));
      hashing_ = false;
      changed_.notify_all();
    }
  }

  crypto::Sha256& hash_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::string> pending_;
  std::vector<std::string> spare_;
  bool hashing_ = false, stopping_ = false;
  std::jthread worker_;  // last: it starts once the rest is made, and is joined first
};

HashedFile::HashedFile(bool hashInBackground) : hashInBackground_(hashInBackground) {}

HashedFile::~HashedFile() = default;

// The thread starts with the file: most sessions record no raw data.
pc::ErrorNumber HashedFile::Open(std::string_view name, pc::File::Mode mode) {
  const pc::ErrorNumber err = file_.Open(name, mode);
  opened_ = err == pc::kNoError;
  if (opened_ && hashInBackground_ && !background_) background_ = std::make_unique<Background>(hash_);
  return err;
}

pc::ErrorNumber HashedFile::Write(std::string_view text) {
  const pc::ErrorNumber err = file_.Write(text);
  if (err != pc::kNoError) {
    failed_ = true;
  } else if (background_) {
    background_->Add(text);
  } else {
    hash_.Update(text);
  }
  return err;
}

std::string HashedFile::HexDigest() {
  if (!opened_ || failed_) return {};
  if (background_) background_->Wait();
  return hash_.HexDigest();
}

}  // namespace journal
