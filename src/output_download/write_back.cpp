#include "output_download/write_back.hpp"

#include "platform/files.hpp"

namespace zuvi::output_download {

void WriteBack::wrote(std::size_t count) {
  written_ += count;
  if (written_ - started_ < write_back_stretch_bytes) return;
  platform::start_write_back(fd_, started_, written_ - started_);
  started_ = written_;
}

}  // namespace zuvi::output_download
