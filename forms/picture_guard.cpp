/*
 * Walks the structure of a JPEG or BMP held in memory, without producing a pixel, and refuses what
 * the decoding step could not read within bounds. CheckPictureBytes picks a checker by the first
 * bytes: CheckJpeg goes from segment to segment up to the end marker, CheckBmp works out the
 * layout that DecodeBmp later reads by. JpegTables carries what the table segments defined on to
 * the scans that need it. Header fields are filled while checks are still running, so they count
 * only when the result is true.
 */
#include "forms/picture_guard.h"

#include <cstdlib>

namespace {

// JPEG stores its numbers high byte first, BMP low byte first: the bytes 01 02 give 258 here and
// 513 in Le16.
std::uint32_t Be16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }
std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (std::uint32_t{p[1]} << 8); }
// Each byte is widened to unsigned before its shift, since p[3] << 24 as a plain int could reach
// the sign bit.
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

// The result is false whatever the text, so a check can set the reason and leave in one return
// statement.
bool Refuse(std::string& reason, std::string text) {
  reason = std::move(text);
  return false;
}

// The caps on the declared size; zero sides are refused as well.
bool CheckSize(std::int64_t width, std::int64_t height, std::string& reason) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width <= 0 || height <= 0) return Refuse(reason, "it declares no pixels (" + size + ")");
  // The side test comes first and keeps the product small. 8192 x 2730 passes with 67,092,480
  // bytes; 8192 x 2731 needs 67,117,056, over the cap of 67,108,864.
  if (width > kMaxPictureSide || height > kMaxPictureSide ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 3 >
          kMaxPictureBytes) {
    return Refuse(reason, "it declares " + size + " pixels, more than " +
                              std::to_string(kMaxPictureSide) + " a side or " +
                              std::to_string(kMaxPictureBytes >> 20) + " MB in all");
  }
  return true;
}

// Which tables a JPEG has defined so far: the decoder would read those never defined from
// memory that was never written.
struct JpegTables {
  // Indexed by table number 0 to 3. A flag once set stays set, as a table serves later scans too.
  bool dc[4] = {}, ac[4] = {}, quant[4] = {};
};

// Huffman tables: the decoder keeps at most 256 codes a table and writes past that.
bool CheckHuffmanTables(const std::uint8_t* p, std::size_t n, JpegTables& tables,
                        std::string& reason) {
  // One segment may hold several tables back to back; p and n move on together, so n is what
  // remains from p.
  while (n > 0) {
    // One byte for class and number, then 16 counts, one for each code length.
    if (n < 17) return Refuse(reason, "a Huffman table is cut short");
    const int table_class = p[0] >> 4, table = p[0] & 15;
    if (table_class > 1 || table > 3) return Refuse(reason, "a Huffman table has a bad number");
    std::size_t codes = 0;
    std::uint32_t room = 1;  // codes still free at the current length (canonical code)
    for (int length = 1; length <= 16; ++length) {
      // Each code still free splits into two when a bit is added. With no codes of length 1,
      // length 2 has room for 4; a count of 3 there leaves 1, which becomes 2 at length 3.
      room *= 2;
      const std::uint32_t count = p[length];
      if (count > room) return Refuse(reason, "a Huffman table has impossible code lengths");
      room -= count;
      codes += count;
    }
    if (codes > 256) {
      return Refuse(reason, "a Huffman table declares " + std::to_string(codes) +
                                " codes, more than 256");
    }
    // The symbols follow the counts, one byte a code, so the full size is known only now.
    if (n < 17 + codes) return Refuse(reason, "a Huffman table is cut short");
    (table_class == 0 ? tables.dc : tables.ac)[table] = true;
    p += 17 + codes;
    n -= 17 + codes;
  }
  return true;
}

bool CheckQuantTables(const std::uint8_t* p, std::size_t n, JpegTables& tables,
                      std::string& reason) {
  while (n > 0) {
    const int precision = p[0] >> 4, table = p[0] & 15;
    if (precision > 1 || table > 3) return Refuse(reason, "a quantisation table is damaged");
    // The entries are 64 values of one or two bytes, which with the leading byte makes 65 or 129.
    const std::size_t size = 1 + 64 * static_cast<std::size_t>(precision + 1);
    if (n < size) return Refuse(reason, "a quantisation table is cut short");
    tables.quant[table] = true;
    p += size;
    n -= size;
  }
  return true;
}

bool CheckJpeg(const std::uint8_t* d, std::size_t n, PictureHeader& header, std::string& reason) {
  const std::string truncated = "it is truncated";
  std::size_t pos = 2;  // past the start marker
  int components = 0;
  int scans = 0;
  std::uint64_t scan_pixels = 0;
  bool progressive = false;
  JpegTables tables;
  int quant_of[4] = {};  // the quantisation table of each component of the frame
  for (;;) {
    // Reached with pos == n when the data stops after a whole segment without an end marker.
    if (pos >= n) return Refuse(reason, truncated);
    if (d[pos] != 0xFF) return Refuse(reason, "it is damaged (no marker where one belongs)");
    while (pos < n && d[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= n) return Refuse(reason, truncated);
    const int marker = d[pos++];
    if (marker == 0xD9) break;                                 // end of picture
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // no length
    if (marker == 0xD8 || marker == 0x00) return Refuse(reason, "it is damaged (stray marker)");
    // pos never passes n here, so the unsigned subtraction cannot wrap.
    if (n - pos < 2) return Refuse(reason, truncated);
    const std::size_t length = Be16(d + pos);
    // The length counts its own two bytes; anything less would make body_bytes wrap to a huge
    // number.
    if (length < 2) return Refuse(reason, "it is damaged (a segment of length " +
                                              std::to_string(length) + ")");
    if (n - pos < length) return Refuse(reason, truncated);
    const std::uint8_t* body = d + pos + 2;
    const std::size_t body_bytes = length - 2;
    // Moved on before the body is read: for a scan, pos then stands at the first byte of coded
    // data.
    pos += length;

    if (marker == 0xC4) {
      if (!CheckHuffmanTables(body, body_bytes, tables, reason)) return false;
    } else if (marker == 0xDB) {
      if (!CheckQuantTables(body, body_bytes, tables, reason)) return false;
    } else if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      // A non-zero component count doubles as the sign that a frame header was seen.
      if (components != 0) return Refuse(reason, "it is damaged (two frame headers)");
      if (body_bytes < 6) return Refuse(reason, "it is damaged (short frame header)");
      if (body[0] != 8) return Refuse(reason, "it is a JPEG of " + std::to_string(body[0]) +
                                                  "-bit samples; only 8-bit ones are read");
      // The frame stores height before width.
      const int height = static_cast<int>(Be16(body + 1));
      const int width = static_cast<int>(Be16(body + 3));
      components = body[5];
      if (components != 1 && components != 3 && components != 4) {
        return Refuse(reason, "it is a JPEG of " + std::to_string(components) +
                                  " colour components; 1, 3 or 4 are read");
      }
      // An exact match keeps the loop below inside the body: three components need 6 + 9 = 15
      // bytes.
      if (body_bytes != 6 + 3 * static_cast<std::size_t>(components)) {
        return Refuse(reason, "it is damaged (frame header of the wrong length)");
      }
      for (int c = 0; c < components; ++c) {
        const std::uint8_t* comp = body + 6 + 3 * c;
        const int h = comp[1] >> 4, v = comp[1] & 15;
        // Sampling factors run from 1 to 4, and the table number must fit the four slots of
        // JpegTables.
        if (h < 1 || h > 4 || v < 1 || v > 4 || comp[2] > 3) {
          return Refuse(reason, "it is damaged (bad colour component)");
        }
        // Only noted here, because the table itself may be defined after the frame header; the
        // scan checks it.
        quant_of[c] = comp[2];
      }
      progressive = marker == 0xC2;
      if (!CheckSize(width, height, reason)) return false;
      header.width = width;
      header.height = height;
    } else if ((marker >= 0xC3 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 &&
               marker != 0xCC) {
      return Refuse(reason, "it is a lossless, hierarchical or arithmetic-coded JPEG; only "
                            "baseline and progressive ones are read");
    } else if (marker == 0xDA) {
      if (components == 0) return Refuse(reason, "it is damaged (a scan before the frame)");
      // An empty body has no count byte to read, so it counts as zero components and is refused.
      const std::size_t in_scan = body_bytes > 0 ? body[0] : 0;
      if (in_scan < 1 || in_scan > static_cast<std::size_t>(components) ||
          body_bytes != 4 + 2 * in_scan) {
        return Refuse(reason, "it is damaged (bad scan header)");
      }
      const std::uint8_t* after = body + 1 + 2 * in_scan;  // spectral start, end, approximation
      for (std::size_t i = 0; i < in_scan; ++i) {
        const int dc = body[2 + 2 * i] >> 4, ac = body[2 + 2 * i] & 15;
        if (dc > 3 || ac > 3) return Refuse(reason, "it is damaged (bad scan header)");
        // A baseline scan needs both tables. A progressive one needs the DC table only in its
        // first DC pass (start 0, high nibble of the last byte 0) since refining DC reads plain
        // bits, and the AC table only when it starts above 0.
        const bool needs_dc = !progressive || (after[0] == 0 && (after[2] >> 4) == 0);
        const bool needs_ac = !progressive || after[0] > 0;
        if ((needs_dc && !tables.dc[dc]) || (needs_ac && !tables.ac[ac])) {
          return Refuse(reason, "it is damaged (a scan uses a Huffman table never defined)");
        }
      }
      // Looks at the components of the whole frame, not just those in this scan.
      for (int c = 0; c < components; ++c) {
        if (!tables.quant[quant_of[c]]) {
          return Refuse(reason, "it is damaged (a quantisation table never defined)");
        }
      }
      if (++scans > kMaxJpegScans) {
        return Refuse(reason, "it has more than " + std::to_string(kMaxJpegScans) + " scans");
      }
      // A three-component picture of 8192 x 2730 adds 67,092,480 a scan, so six full scans stay
      // under the cap of 447,392,420 and a seventh is refused.
      scan_pixels += in_scan * static_cast<std::uint64_t>(header.width) * header.height;
      if (scan_pixels > kMaxJpegScanPixels) {
        return Refuse(reason, "its " + std::to_string(scans) + " scans of " +
                                  std::to_string(header.width) + " x " +
                                  std::to_string(header.height) +
                                  " pixels would take too long to decode");
      }
      // The coded data runs to the next marker that is neither a stuffed zero nor a restart.
      for (;;) {
        while (pos < n && d[pos] != 0xFF) ++pos;
        // Also catches data that ran out with no marker found, and a lone 0xFF as the last byte.
        if (n - pos < 2) return Refuse(reason, truncated);
        const int next = d[pos + 1];
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
          pos += 2;
        } else if (next == 0xFF) {
          // The second 0xFF may itself begin the marker, so only one byte is passed.
          ++pos;
        } else {
          // pos stays on the 0xFF, where the outer loop expects a marker.
          break;
        }
      }
    }
    // Any other segment (application data, comments, restart interval) is passed over.
  }
  // An end marker can come before any frame or scan, so leaving the loop does not prove there is a
  // picture.
  if (components == 0) return Refuse(reason, "it is damaged (no frame header)");
  if (scans == 0) return Refuse(reason, "it holds no picture data");
  header.kind = PictureKind::Jpeg;
  return true;
}

bool CheckBmp(const std::uint8_t* d, std::size_t n, PictureHeader& header, std::string& reason) {
  const std::string truncated = "it is truncated";
  // The 14-byte file header and the 4-byte size of the next header, enough for the two reads
  // below.
  if (n < 18) return Refuse(reason, truncated);
  const std::uint64_t offset = Le32(d + 10);
  const std::uint32_t info_bytes = Le32(d + 14);
  if (info_bytes != 12 && info_bytes != 40 && info_bytes != 56 && info_bytes != 108 &&
      info_bytes != 124) {
    return Refuse(reason, "it is a BMP of an unknown kind (header of " +
                              std::to_string(info_bytes) + " bytes)");
  }
  if (n < 14 + std::size_t{info_bytes}) return Refuse(reason, truncated);
  const std::uint8_t* info = d + 14;
  std::int64_t width, height;
  std::uint32_t planes, bits, compression = 0;
  if (info_bytes == 12) {
    // This short header has unsigned 16-bit sides, so its rows are never top first.
    width = Le16(info + 4);
    height = Le16(info + 6);
    planes = Le16(info + 8);
    bits = Le16(info + 10);
  } else {
    // Signed 32-bit values kept in 64 bits, so that negating even the lowest height cannot
    // overflow.
    width = static_cast<std::int32_t>(Le32(info + 4));
    height = static_cast<std::int32_t>(Le32(info + 8));  // negative: top row first
    planes = Le16(info + 12);
    bits = Le16(info + 14);
    compression = Le32(info + 16);
  }
  if (planes != 1) return Refuse(reason, "it is damaged (" + std::to_string(planes) + " planes)");
  const bool core = info_bytes == 12;
  const bool bits_known =
      bits == 1 || bits == 4 || bits == 8 || bits == 24 || (!core && (bits == 16 || bits == 32));
  if (!bits_known) {
    return Refuse(reason, "it is a BMP of " + std::to_string(bits) + " bits a pixel");
  }
  // 1 and 2: run-length coded, 8 and 4 bits a pixel, bottom row first; 3: colour masks.
  const bool rle = compression == 1 || compression == 2;
  // Rows of a coded stream are counted from the bottom, and DecodeBmp flips them without looking
  // at top_down.
  if (rle && (bits != (compression == 1 ? 8u : 4u) || height < 0)) {
    return Refuse(reason, "it is damaged (run-length coding of " + std::to_string(bits) +
                              "-bit pixels" + (height < 0 ? ", top row first)" : ")"));
  }
  if (!rle && (compression == 3 ? (bits != 16 && bits != 32) : compression != 0)) {
    return Refuse(reason, "it is a compressed BMP of a kind that is not read (" +
                              std::to_string(compression) + ")");
  }
  // From here on both sides are within 1 to 8192, so the later casts to int and the row sums fit.
  if (!CheckSize(width, height < 0 ? -height : height, reason)) return false;

  // Where the pixels start: after the headers, the colour masks and the palette.
  std::uint64_t headers = 14 + std::uint64_t{info_bytes};
  if (compression == 3 && info_bytes == 40) headers += 12;  // masks after the header
  if (n < headers) return Refuse(reason, truncated);
  PictureHeader::Bmp& bmp = header.bmp;
  if (compression == 3) {
    // Offset 40 suits both layouts: right behind a 40-byte header, or inside a longer one.
    for (int i = 0; i < 3; ++i) bmp.masks[i] = Le32(info + 40 + 4 * i);
    // Channel shifts until it meets a set bit, which an empty mask would never offer.
    if (bmp.masks[0] == 0 || bmp.masks[1] == 0 || bmp.masks[2] == 0) {
      return Refuse(reason, "it is damaged (a colour mask of no bits)");
    }
  } else if (bits == 16) {
    // Without masks in the file, 16-bit pixels hold five bits a colour, red highest, and the top
    // bit is ignored.
    bmp.masks[0] = 0x7C00, bmp.masks[1] = 0x03E0, bmp.masks[2] = 0x001F;
  } else if (bits == 32) {
    bmp.masks[0] = 0xFF0000, bmp.masks[1] = 0xFF00, bmp.masks[2] = 0xFF;
  }
  // Must precede the palette count, where offset - headers would otherwise wrap.
  if (offset < headers) return Refuse(reason, "it is damaged (pixels inside the header)");
  bmp.palette_entry = core ? 3 : 4;
  if (bits <= 8) {
    // The palette is measured by the gap before the pixels, not by a count in the header: offset
    // 1078 after 54 bytes of headers gives 1024 / 4 = 256 entries.
    const std::uint64_t colours = (offset - headers) / static_cast<std::uint64_t>(bmp.palette_entry);
    if (colours == 0) return Refuse(reason, "it is damaged (no palette)");
    bmp.colours = static_cast<int>(colours < 256 ? colours : 256);
  }
  // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 * 4 = 16
  // bytes.
  const std::uint64_t row = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
  // Needed before n - offset and before the walk, which both subtract unsigned values. It also
  // puts the palette inside the file, as that ends by offset.
  if (offset > n) return Refuse(reason, truncated);
  if (rle) {
    // The whole stream, walked once here: the decoder then never runs out of data.
    if (!WalkBmpRle(d, static_cast<std::size_t>(offset), n, static_cast<int>(bits),
                    static_cast<int>(width), static_cast<int>(rows), [](int, int, int) {})) {
      return Refuse(reason, truncated);
    }
  } else if (n - offset < row * rows) {
    return Refuse(reason, truncated);
  }
  bmp.rle = rle;
  header.kind = PictureKind::Bmp;
  header.width = static_cast<int>(width);
  header.height = static_cast<int>(rows);
  bmp.bits = static_cast<int>(bits);
  // The sign of the height survives only here; header.height holds the plain row count.
  bmp.top_down = height < 0;
  bmp.pixels = static_cast<std::size_t>(offset);
  bmp.row_bytes = static_cast<std::size_t>(row);
  bmp.palette = static_cast<std::size_t>(headers);
  return true;
}

}  // namespace

bool CheckPictureBytes(const std::uint8_t* data, std::size_t bytes, PictureHeader& header,
                       std::string& reason) {
  if (bytes == 0) return Refuse(reason, "it is empty");
  // This cap also lets DecodePictureBytes pass the size to the JPEG decoder as an int.
  if (bytes > kMaxPictureFileBytes) {
    return Refuse(reason, "it is larger than " + std::to_string(kMaxPictureFileBytes >> 20) +
                              " MB");
  }
  // The third byte opens the first segment, so CheckJpeg can start at position 2.
  if (bytes >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    return CheckJpeg(data, bytes, header, reason);
  }
  if (bytes >= 2 && data[0] == 'B' && data[1] == 'M') return CheckBmp(data, bytes, header, reason);
  return Refuse(reason, "it is neither a JPEG nor a BMP picture");
}
