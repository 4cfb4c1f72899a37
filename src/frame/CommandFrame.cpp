#include "frame/CommandFrame.h"

#include <algorithm>
#include <limits>

#include "block/BlockCodec.h"
#include "block/EntryErrors.h"
#include "velmor/ErrorTable.h"
#include "velmor/Errors.h"
#include "velmor/RLEBest.h"

namespace velmor::frame {
namespace {

constexpr const char* kRangeCheckError = ErrorText(ErrorCode::RangeCheck);

} // namespace

// Releases what a command holds, however it ends: the output first, then the
// input, then the codec object.
class CommandScope {
public:
    explicit CommandScope(TCommandFrame& frame) : frame_(frame) {}
    ~CommandScope() {
        frame_.outStream_.reset();
        frame_.inStream_.reset();
        frame_.codec_.reset();
    }
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

private:
    TCommandFrame& frame_;
};

TCommandFrame::TCommandFrame(FrontEnd& frontEnd) : frontEnd_(frontEnd) {}

TCommandFrame::~TCommandFrame() = default;

void TCommandFrame::Compress(Kind group) {
    const auto input = frontEnd_.ChooseInputFile();
    if (!input) return;
    CommandScope scope(*this);

    inStream_ = std::make_unique<TFileStream>(*input, FileMode::Input);
    const std::int64_t size = inStream_->Size();
    block::CheckCompressInput(group, size);
    inLength_ = static_cast<std::int32_t>(size);
    inBuffer_.resize(static_cast<std::size_t>(inLength_));
    inStream_->ReadBuffer(inBuffer_.data(), inBuffer_.size());

    const std::int64_t outSize = group == Kind::Map ? inLength_ : MaxPackedDataSize(inLength_);

    codec_ = std::make_unique<TRLE>();
    if (group == Kind::Map) {
        dataOutput_.reset();
        outBuffer_.resize(static_cast<std::size_t>(outSize));
        packedLength_ = block::PackMap(*codec_, inBuffer_, outBuffer_, shortestPacking_);
    } else if (shortestPacking_) {
        dataOutput_.reset();
        outBuffer_.resize(static_cast<std::size_t>(outSize));
        packedLength_ = CompressDataBest(inBuffer_, outBuffer_, inLength_);
    } else {
        // The data codec wants room for the largest packed size but writes
        // only the packed bytes. A Byte array would be filled with zeros
        // first, which costs as much memory and time as the input again; this
        // buffer is not, so the pages past the packed bytes are never touched.
        outBuffer_ = ByteArray();
        dataOutput_ = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(outSize));
        packedLength_ = codec_->CompressData(
            inBuffer_, std::span<std::uint8_t>(dataOutput_.get(), static_cast<std::size_t>(outSize)),
            inLength_);
    }
    codec_.reset();
    inStream_.reset();

    const auto output = frontEnd_.ChooseOutputFile();
    if (!output) return;
    outStream_ = std::make_unique<TFileStream>(*output, FileMode::Create);
    outStream_->WriteBuffer(PackedBytes().data(), PackedBytes().size());
    outStream_->Commit();
    outStream_.reset();
}

std::span<const std::uint8_t> TCommandFrame::PackedBytes() const noexcept {
    const auto packed = static_cast<std::size_t>(std::max(packedLength_, 0));
    if (dataOutput_ != nullptr) return {dataOutput_.get(), packed};
    return {outBuffer_.data(), std::min(packed, outBuffer_.size())};
}

void TCommandFrame::Decompress(Kind group) {
    const auto input = frontEnd_.ChooseInputFile();
    if (!input) return;
    CommandScope scope(*this);

    inStream_ = std::make_unique<TFileStream>(*input, FileMode::Input);
    // The Offset entry is converted first, so when both texts are invalid
    // the message names the Offset's.
    const std::string offsetText = frontEnd_.OffsetText();
    offset_ = block::ConvertEntry(block::Entry::Offset, offsetText);
    const std::string sizeText = frontEnd_.SizeText();
    outLength_ = block::ConvertEntry(block::Entry::Size, sizeText);

    // Positioning: a block lies at or after the file's start. The file's
    // size is asked for only to name the allowed range: an input that is not
    // a regular file is read no further than the read window. The Offset
    // counts in 31 bits, so past 2 GiB the range ends where it can reach.
    const auto offsets = [&] {
        return block::EntryRange{
            0, std::min<std::int64_t>(inStream_->Size(), std::numeric_limits<std::int32_t>::max())};
    };
    if (offset_ < 0)
        throw block::EEntryRangeError(kRangeCheckError, block::Entry::Offset, offsetText, offsets());
    inStream_->SetPosition(offset_);

    // The read window: at most kReadWindow bytes, none beyond the file's end.
    const std::int64_t left = inStream_->Remaining(block::kReadWindow);
    if (left < 0)
        throw block::EEntryRangeError(kRangeCheckError, block::Entry::Offset, offsetText, offsets());
    inLength_ = static_cast<std::int32_t>(std::min<std::int64_t>(left, block::kReadWindow));
    inBuffer_.resize(static_cast<std::size_t>(inLength_));
    inStream_->ReadBuffer(inBuffer_.data(), inBuffer_.size());

    block::CheckUnpackedSize(group, outLength_, sizeText);
    outBuffer_.resize(static_cast<std::size_t>(outLength_));

    codec_ = std::make_unique<TRLE>();
    unpackResult_ = block::UnpackBlock(*codec_, group, inBuffer_, outBuffer_);

    const auto output = frontEnd_.ChooseOutputFile();
    if (output) {
        // The input chosen as the output as well: the read window is all that
        // the command needs from it, and it is closed so that it can be
        // written.
        if (inStream_->IsSameFile(*output)) inStream_.reset();
        if (!replaceExisting_ && FileExists(*output)) {
            outStream_ = std::make_unique<TFileStream>(*output, FileMode::OpenWrite);
            outStream_->SeekToEnd();
        } else {
            outStream_ = std::make_unique<TFileStream>(*output, FileMode::Create);
        }
        const std::size_t written = std::min<std::size_t>(UnpackedPart(unpackResult_), outBuffer_.size());
        outStream_->WriteBuffer(outBuffer_.data(), written);
        outStream_->Commit();
        outStream_.reset();
    }

    frontEnd_.ClearClipboard();
    const block::Report report = block::MakeReport(unpackResult_, offset_);
    frontEnd_.CopyToClipboard(report);
    frontEnd_.ShowReport(report);
}

} // namespace velmor::frame
