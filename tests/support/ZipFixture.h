/*
 * Wraps a minizip zipFile opened in create mode. File, Folder and Link each add one deflated entry
 * and return the fixture, so calls chain. Close, or the destructor, finishes the archive. The
 * entry kinds differ only in the Unix mode stored in the upper 16 bits of the external attributes
 * and in their data; a link's data is its target path.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <zip.h>
#include <zlib.h>

#include <stdexcept>

// Writes a .zip for a test: files, folders and symbolic links under any entry
// name, hostile ones included.
class ZipFixture {
public:
    // Throws rather than keeping a null handle, so every later call can assume zip is open.
    explicit ZipFixture(const QString& path) : zip(zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE))
    {
        if (zip == nullptr)
            throw std::runtime_error("cannot create the zip");
    }
    ~ZipFixture() { Close(); }
    // Copying would close the same handle twice.
    ZipFixture(const ZipFixture&) = delete;
    ZipFixture& operator=(const ZipFixture&) = delete;

    ZipFixture& File(const QString& name, const QByteArray& data) { return Entry(name, data, 0100644); }
    // name ends with "/".
    ZipFixture& Folder(const QString& name) { return Entry(name, {}, 040755); }
    ZipFixture& Link(const QString& name, const QString& target) { return Entry(name, target.toUtf8(), 0120777); }

    void Close()
    {
        if (zip != nullptr)
            zipClose(zip, nullptr);
        // Resetting to null makes a second Close, such as the destructor's after an explicit one,
        // do nothing.
        zip = nullptr;
    }

private:
    ZipFixture& Entry(const QString& name, const QByteArray& data, unsigned long unixMode)
    {
        zip_fileinfo info{};
        // Unix mode in the high half; for a regular file that is 0100644 << 16.
        info.external_fa = unixMode << 16;
        // Version made by: host system 3 (Unix) in the high byte and spec version 2.0, written as
        // 20, in the low byte. This tells readers to interpret the external attributes as a Unix
        // mode.
        const unsigned long madeByUnix = (3UL << 8) | 20;
        if (zipOpenNewFileInZip4_64(zip, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                    madeByUnix, 0, 0)
                != ZIP_OK
            || zipWriteInFileInZip(zip, data.constData(), static_cast<unsigned>(data.size())) != ZIP_OK
            || zipCloseFileInZip(zip) != ZIP_OK)
            throw std::runtime_error("cannot write a zip entry");
        return *this;
    }

    zipFile zip;
};
