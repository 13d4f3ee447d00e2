#!/usr/bin/env bash
# Every function and class below is known to readers of this program by its name: each must be
# defined in the sources, where the table says. Run by ctest (SourceNames); fails, listing them, when
# one is missing.  Usage: scripts/check-names.sh [source folder]
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"

# name | where it lives on this platform (an extended regular expression over the sources)
names='
CPellar3Doc::EncodeTrack|int CPellar3Doc::EncodeTrack\(
CPellar3Doc::ReadRangeSamples|bool CPellar3Doc::ReadRangeSamples\(
CPellar3Doc::OnTrackProperties|void GuiDocument::OnTrackProperties\(
CPellar3Doc::CreateEncoder|CPellar3Doc::CreateEncoder\(
CreateAudioEncoder|std::unique_ptr<AudioEncoder> CreateAudioEncoder\(
CPellar3Doc::IsExternalEncoderAvailable|bool CPellar3Doc::IsExternalEncoderAvailable\(
CPellar3Doc::ResampleFile|int CPellar3Doc::ResampleFile\(
ReportFileException|void ReportFileException\(
MakeTildePath|std::wstring MakeTildePath\(
GetPathTitle|std::wstring GetPathTitle\(
CPellar3Doc::ShowScanOptions|bool CPellar3Doc::ShowScanOptions\(
CPellar3Doc::GetOverviewView|CPellar3View \*GuiDocument::GetOverviewView\(
CPellar3Doc::OnRescanTracks|void GuiDocument::OnRescanTracks\(
NamingTemplates|std::vector<std::wstring> &NamingTemplates\(\)
CClickView::FillBuffer|bool PlaybackEngine::FillBuffer\(
CClickView::OpenOutputDevice|bool CClickView::OpenOutputDevice\(
CClickView::DrawPlayCursor|void CClickView::DrawPlayCursor\(
CClickView::OnCancelBlock|void CClickView::OnCancelBlock\(
CClickView::DeleteCurrent|bool CClickView::DeleteCurrent\(
CClickList::DeleteRow|void CClickList::DeleteRow\(
CClickList::LoadMagnitudeThreshold|void CClickList::LoadMagnitudeThreshold\(
CClickList::MapPositionsToRows|void CClickList::MapPositionsToRows\(
CClickList::RedrawList|void CClickList::RedrawList\(
CClickList::RedrawRowMarker|void CClickList::RedrawRowMarker\(
CClickList::ScrollToPosition|void CClickList::ScrollToPosition\(
CPellar3View::ShowVisibleSpan|void CPellar3View::ShowVisibleSpan\(
CEnumComboBox|template <class E> class CEnumComboBox : public
EnumNameTable|template <class E> class EnumNameTable
CGetFileDlg|class CGetFileDlg : public
CListBoxCol|class CListBoxCol : public
CFileDialogEx|class CFileDialogEx : public
BuildFileFilter|FileFilter BuildFileFilter\(
ComplexDft|void ComplexDft\(
GetInfo|int64_t ApeDecompressor::GetInfo\(
'
# Names with no counterpart here, and why.
#   PlaybackMessage: a window message that the sound card's notices post to the view; here the
#   view's 20 ms timer takes the returned buffers from the device's queue itself.

missing=0
while IFS='|' read -r name pattern; do
    [ -n "$name" ] || continue
    if ! grep -rEq --include='*.h' --include='*.cpp' -- "$pattern" app audio document dsp foundation platform \
        settings records lookup; then
        echo "missing: $name (looked for: $pattern)"
        missing=$((missing + 1))
    fi
done <<<"$names"
if [ "$missing" -ne 0 ]; then
    echo "$missing name(s) missing"
    exit 1
fi
echo "every name found"
