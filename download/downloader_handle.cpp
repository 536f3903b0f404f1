/*
 * Creates the handles that wrap a DownloaderCurl and deletes them off the caller's thread;
 * deleting a handle runs the downloader's shutdown in its destructor.
 */
#include "download/downloader_handle.h"

#include <new>
#include <thread>

#include "core/log.h"

namespace download {

// Shutdown runs before the handle's shared pointer is released.
DownloaderHandle::~DownloaderHandle() { downloader_->Shutdown(); }

bool CreateDownloader(IDownloader** out) { return CreateDownloader(out, DownloaderSettings{}); }

bool CreateDownloader(IDownloader** out, const DownloaderSettings& settings) {
  if (out == nullptr) return false;
  *out = nullptr;
  // On allocation failure *out stays null.
  try {
    *out = new DownloaderHandle(DownloaderCurl::Create(settings));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void DeleteInBackground(IDownloader* downloader) {
  auto remove = [downloader] {
    core::LogPrintf("Begin: Download_Delete Instance.\n");
    delete downloader;
    core::LogPrintf("End: Download_Delete Instance.\n");
  };
  try {
    // Constructing std::thread throws when no thread can start.
    std::thread(remove).detach();
  } catch (...) {
    // Without a thread the caller waits for the deletion instead of leaking the downloader.
    remove();
  }
}

}  // namespace download
