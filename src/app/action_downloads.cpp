/*
 * Keeps the current turn's stop source under a mutex, so cancel() can stop from another thread
 * what begin() started.
 */
#include "app/action_downloads.h"

namespace kestro {

actionDownloads::running actionDownloads::begin(jobContext::clock::duration timeout) {
  std::lock_guard lock(mu_);
  std::stop_source source;
  current_ = source;
  return running(*this, jobContext(source.get_token()).withTimeout(timeout));
}

actionDownloads::running::~running() {
  std::lock_guard lock(owner_.mu_);
  owner_.current_.reset();
}

bool actionDownloads::cancel() {
  std::lock_guard lock(mu_);
  if (!current_) return false;
  // Stop callbacks run inside this call with mu_ held, so none may end the turn, which locks mu_
  // too.
  current_->request_stop();
  return true;
}

}  // namespace kestro
