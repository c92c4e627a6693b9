#pragma once
// Writes one stream ("Workbook") as a Compound File (OLE2, version 3, 512-byte sectors),
// streamed: the stream's bytes go to the file as they come, starting at sector 0; finish()
// appends the FAT (and DIFAT sectors when more than 109 FAT sectors are needed, beyond about
// 7 MB), then the one directory sector, and finally writes the 512-byte header over the
// placeholder at the start. The stream is padded with zeros to at least 4096 bytes so that no
// mini stream is needed:
//   header | stream sectors | FAT sectors | DIFAT sectors | directory sector
// Every few megabytes the kernel is asked to start writing what came so far to the disk
// (sync_file_range), so that the fsync before the file is renamed into place waits only for the
// last part instead of the whole file.

#include <cstdint>
#include <cstdio>
#include <string>

namespace velmora::sheet {

class CompoundFileWriter {
public:
    // file is open for writing at its start; path names it in error messages. Throws
    // velmora::Failure when a write fails (also from write() and finish()).
    CompoundFileWriter(std::FILE* file, std::string path);
    void write(const void* data, size_t size);
    uint64_t streamSize() const { return m_streamSize; }
    void finish();

private:
    void put(const void* data, size_t size);

    std::FILE* m_file;
    std::string m_path;
    uint64_t m_streamSize = 0;
    uint64_t m_put = 0;          // bytes handed to the file
    uint64_t m_writtenBack = 0;  // bytes whose writing to the disk has been started
};

}  // namespace velmora::sheet
