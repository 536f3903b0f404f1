// Reading the download descriptor: the XML document that tells the engine the file's size, its
// mirror URLs and its MD5 digests (the whole file's and one per 1 MiB piece).
//
// <download version="1" size="..." name="dir/file">
//   <url size="N"> <item_0 value="https://host/download/dir/file"/> ... </url>
//   <hash size="pieces+1"> <item_0 value="whole-file MD5"/> <item_1 value="piece 0 MD5"/> ... </hash>
// </download>
//
// A pure function over a parsed document; the downloader turns its answer into a status, an
// error code and a callback.
#pragma once

#include <string>

#include "download/download_types.h"
#include "xml/ixml_parse.h"

namespace download {

// Fills info from the document for the destination path and answers NoError, or the code of
// the first field that is missing or unusable: NeedUpdateDownload (version above 1),
// ConfigLoadVersionError, ConfigLoadFileSizeError, ConfigLoadUrlSizeError, ConfigLoadUrlError,
// ConfigLoadHashSizeError, ConfigLoadHashError; ConfigLoadError for a destination that does
// not fit the record (260 characters or more). Negative sizes and counts count as unusable,
// as does a URL of 1040 characters or more. At most 15 URLs are read.
DownloadError ReadDescriptorFields(xml::IXMLParse& document, const std::string& destination, DownloadInfo& info);

}  // namespace download
