// The waveform view's context menus and commands, with their enabling rules, as the command table
// and the menus run them.
#include "app/views/CClickView.h"

#include "app/base/CommandTables.h"
#include "app/controls/CFaderButton.h"
#include "app/controls/CQuorvBar.h"
#include "app/playback/PlaybackEngine.h"
#include "app/views/ViewHost.h"
#include "document/CPellar3Doc.h"
#include "foundation/Prompt.h"
#include "settings/ViewOptions.h"

#include <algorithm>
#include <cstdlib>

#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/slider.h>

namespace {

// IsCommandEnabled has no case for these ids, so they take its default and are enabled at all
// times. They share one switch in RunCommand with the other cmd values, so each number must stay
// distinct or the switch won't compile.
constexpr int kPlayButton = cmd::PlayButton, kSpeedFaster = cmd::SpeedFaster, kSpeedSlower = cmd::SpeedSlower;
constexpr int kZoomInStep = cmd::ZoomInStep, kZoomOutStep = cmd::ZoomOutStep,
              kVerticalFiner = cmd::VerticalFiner, kVerticalCoarser = cmd::VerticalCoarser;
// Bytes that Skip Back goes back on the display timeline.
constexpr int64_t kSkipBack = 352000;

} // namespace

// ---- context menu ----

std::unique_ptr<wxMenu> CClickView::MakeContextMenu() const {
    // One menu line. An id of 0 stands for a separator, whose text is never read, and check makes
    // an item that can show a tick.
    struct Entry {
        int id;
        const wchar_t *text;
        bool check;
    };
    static const Entry menu106[] = {{cmd::AuditionOriginal, L"Audition Original", false},
                                    {cmd::AuditionCorrected, L"Audition Corrected", false},
                                    {cmd::AuditionNoise, L"Audition Noise", false},
                                    {0, nullptr, false},
                                    {cmd::AdjustInsert, L"Adjust/Insert Correction", true},
                                    {cmd::ShrinkCorrection, L"Shrink Correction", false},
                                    {cmd::CutAndSplice, L"Cut and Splice", true},
                                    {0, nullptr, false},
                                    {cmd::SplitTrack, L"Split Track", false},
                                    {cmd::UndoCut, L"Undo Cut", false},
                                    {0, nullptr, false},
                                    {cmd::Scale, L"Scale", true},
                                    {cmd::ShowTrackTimes, L"Show Track Times", true},
                                    {cmd::HideNormalisation, L"Hide Normalisation", true}};
    // The menu for context menu id 130. Cut and Splice stands in both tables because it can start
    // from a block or from a single correction.
    static const Entry menu130[] = {{cmd::PlayBlockOriginal, L"Play Block - Original", false},
                                    {cmd::PlayBlockCorrected, L"Play Block - Corrected", false},
                                    {cmd::PlayBlockNoise, L"Play Block - Noise", false},
                                    {0, nullptr, false},
                                    {cmd::RemoveCorrections, L"Remove Corrections", false},
                                    {cmd::BlockReScan, L"Re-Scan", false},
                                    {cmd::BlockSuperScan, L"Super-Scan", false},
                                    {0, nullptr, false},
                                    {cmd::CutAndSplice, L"Cut and Splice", true},
                                    {cmd::MergeTracksInBlock, L"Merge Tracks in Block", false},
                                    {0, nullptr, false},
                                    {cmd::CancelBlock, L"Cancel Block\tQ", false}};
    auto menu = std::make_unique<wxMenu>();
    // The two tables differ in length and so in type. The generic lambda takes each by reference,
    // which keeps the length that the range loop needs.
    auto add = [&](const auto &entries) {
        for (const Entry &e : entries) {
            if (e.id == 0)
                menu->AppendSeparator();
            else if (e.check)
                menu->AppendCheckItem(WxIdOf(e.id), e.text);
            else
                menu->Append(WxIdOf(e.id), e.text);
        }
    };
    // Any id other than 130 gets the first table, so a new context menu id needs its own branch
    // here.
    if (ContextMenuId() == 130)
        add(menu130);
    else
        add(menu106);
    return menu;
}

void CClickView::OnContextMenu(wxContextMenuEvent &event) {
    if (!DocumentAlive())
        return;
    // The event carries screen coordinates, or wxDefaultPosition when the menu was asked for by
    // keyboard. After this step the point is relative to the view in both cases.
    wxPoint at = event.GetPosition();
    // From the keyboard the menu opens just inside the top-left corner.
    at = at == wxDefaultPosition ? wxPoint(5, 5) : ScreenToClient(at);
    std::unique_ptr<wxMenu> menu = MakeContextMenu();
    ViewHost *frame = host_;
    wxWindow *owner = frame ? static_cast<wxWindow *>(frame->GetHostWindow()) : this;
    // PopupMenu wants a point relative to the window it is called on, hence the way from view to
    // screen to owner. That window also receives the chosen command. The call returns once the
    // menu is dismissed, so the local pointer keeps the menu alive long enough.
    owner->PopupMenu(menu.get(), owner->ScreenToClient(ClientToScreen(at)));
}

// ---- commands ----

void CClickView::BindControlBar() {
    // Without a host or a bar nothing is bound. Call this once per bar, because a second call
    // would add second handlers and each change would be handled twice. The handlers hold this
    // view's pointer, so it must exist while the controls can send events.
    ViewHost *frame = host_;
    CQuorvBar *bar = frame ? frame->GetControlBar() : nullptr;
    if (bar && bar->speed)
        bar->speed->Bind(wxEVT_SLIDER, [this](wxCommandEvent &e) {
            OnSpeedChanged(e.GetInt());
            e.Skip();
        });
    if (bar && bar->autoScale)
        bar->autoScale->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent &e) {
            SetAutoScale(e.IsChecked());
            e.Skip();
        });
}

// The single place for the enabling rules: RunCommand asks here before it acts, so a rule changed
// here changes what can run as well as what is greyed. An id that sets neither value is enabled
// and unticked.
bool CClickView::IsCommandEnabled(int id, bool *checked) {
    const Click *current = CurrentRecord();
    // painted includes the null test, so the cases below may use current after testing painted
    // first. Swapping the operands would break that.
    const bool painted = paintedOnce_ && current != nullptr;
    const bool idle = !IsPlaying();
    bool check = false, enable = true;
    switch (id) {
    case cmd::AuditionOriginal:
    case cmd::AuditionCorrected:
    case cmd::AuditionNoise:
        enable = painted && !current->IsTrackMarker() && idle;
        break;
    case cmd::PlayBlockOriginal:
    case cmd::PlayBlockCorrected:
    case cmd::PlayBlockNoise:
        enable = painted && idle && HasBlock();
        break;
    case cmd::PlayFromStart:
    case cmd::PlayFromCursor:
        enable = painted && idle && !adjustMode_;
        break;
    case cmd::Pause:
        enable = !idle;
        check = IsPaused();
        break;
    // Enabled without playback too, because RunCommand then turns the key into Play From Cursor.
    case cmd::PauseKey:
        enable = painted;
        break;
    // Both ids have a second role in adjust mode, where RunCommand closes the edit window with
    // them: Cancel Playback drops the adjustment and Skip Back accepts it.
    case cmd::CancelPlayback:
    case cmd::SkipBack:
        enable = !idle || adjustMode_;
        break;
    // The drag columns count as well, so a drag can be cancelled before it has become a block.
    case cmd::CancelBlock:
        enable = dragLeft_ != 0 || dragRight_ != 0 || HasBlock();
        break;
    case cmd::RemoveCurrent:
        enable = EditingAllowed(false);
        break;
    case cmd::LeftChannel:
    case cmd::RightChannel:
        enable = EditingAllowed(true);
        // The test is crosswise: Left is ticked unless the correction is limited to the right
        // channel. With RightChannelOnly set, Left is unticked and Right stays ticked.
        check = current && !current->IsTrackMarker() &&
                (current->width &
                 (id == cmd::LeftChannel ? Click::RightChannelOnly : Click::LeftChannelOnly)) == 0;
        break;
    case cmd::AdjustInsert:
        enable = AdjustAllowed();
        check = adjustMode_;
        break;
    case cmd::ShrinkCorrection:
        enable = EditingAllowed(true) && framesPerDivision_ <= 199;
        break;
    case cmd::InsertCue:
        enable = painted;
        break;
    case cmd::FindNext:
    case cmd::FindPrevious:
        enable = painted && idle;
        break;
    case cmd::NextTrackMarker:
        enable = painted && doc_.FindNextTrackMarker() > 0;
        break;
    case cmd::PreviousTrackMarker:
        enable = painted && doc_.FindPreviousTrackMarker() > 0;
        break;
    case cmd::AuditionBoundary:
        enable = painted && current->IsTrackMarker() && idle;
        break;
    case cmd::SplitTrack:
        enable = painted && idle && !adjustMode_ && !HasBlock();
        break;
    case cmd::HideNormalisation:
        check = hideNormalisation_;
        break;
    case cmd::BackgroundClassic:
    case cmd::BackgroundWhite:
    case cmd::BackgroundGrey:
        // The background ids must be consecutive and in the order of ViewBackground, since the
        // distance from the first id is compared with the enum value. RunCommand does the reverse
        // conversion.
        check = static_cast<int>(options_.Background) == id - cmd::BackgroundClassic;
        break;
    case cmd::ZoomIn:
        enable = host_ && host_->GetHorizontalScaleIndex() >= 2;
        break;
    case cmd::ZoomOut:
        // With a maximum index of 10, Zoom Out is enabled up to index 8.
        enable = host_ && host_->GetHorizontalScaleIndex() < host_->GetMaxHorizontalScaleIndex() - 1;
        break;
    case cmd::ZoomToSelection:
        enable = blockStart_ != blockEnd_;
        break;
    // Without a block, this needs a current correction on the wave display, because RunCommand
    // then builds a small block around its position.
    case cmd::CutAndSplice:
        enable = HasBlock() || (current && doc_.GetCurrentIndex() >= 1 && !current->IsTrackMarker() &&
                                current->type >= ClickTypeMarker && doc_.IsWaveDisplaySelected());
        check = cutWindowOpen_;
        break;
    default:
        break;
    }
    if (checked)
        *checked = check;
    return enable;
}

// Returns true when the command was carried out. A disabled command returns false before anything
// changes, and so does one that the user declines in a prompt.
bool CClickView::RunCommand(int id) {
    if (!DocumentAlive() || !IsCommandEnabled(id))
        return false;
    Click *current = CurrentRecord();
    switch (id) {
    case cmd::AuditionOriginal:
        // The number picks the sound: 0 original, 1 corrected, 2 noise. PlayBlock takes the same
        // codes.
        return Audition(0);
    case cmd::AuditionCorrected:
        return Audition(1);
    case cmd::AuditionNoise:
        return Audition(2);
    case cmd::PlayBlockOriginal:
        return PlayBlock(0);
    case cmd::PlayBlockCorrected:
        return PlayBlock(1);
    case cmd::PlayBlockNoise:
        return PlayBlock(2);
    case cmd::PlayFromStart:
        return PlayTrack(0);
    case cmd::PlayFromCursor:
        // PlayTrack(0) already means play from the start, so a missing resume position, held as 0,
        // is passed as -1 instead.
        return PlayTrack(resumePosition_ != 0 ? resumePosition_ : -1);
    case cmd::Pause:
        TogglePause();
        return true;
    case cmd::PauseKey:
        if (IsPlaying()) {
            TogglePause();
            return true;
        }
        // Going through RunCommand again applies the stricter rule of Play From Cursor, so the key
        // starts nothing in adjust mode.
        return RunCommand(cmd::PlayFromCursor);
    case cmd::CancelPlayback:
        if (IsPlaying()) {
            keepPlaying_ = false;
            StopPlayback();
        } else if (adjustMode_) {
            CloseEditWindow(false);
        }
        return true;
    case cmd::SkipBack:
        // The subtraction is done on the display timeline and the result converted to a file
        // position afterwards. From play position 500000 it goes to 148000; from 300000 the
        // difference is negative and the start of the data is used.
        if (IsPlaying())
            RestartPlaybackAt(doc_.SplicedToFilePosition(
                std::max<int64_t>(DataStartDisplay(), engine_->GetPlayPosition() - kSkipBack)));
        else if (adjustMode_)
            CloseEditWindow(true);
        return true;
    case kPlayButton:
        NextAuditionMode(wxGetKeyState(WXK_CONTROL));
        return true;
    case kSpeedFaster:
    case kSpeedSlower:
        if (ViewHost *frame = host_)
            if (CQuorvBar *bar = frame->GetControlBar(); bar && bar->speed) {
                // The slider runs backwards: slower adds 1 and faster takes 1 away. At either end
                // the clamp leaves the value where it is.
                const int value = std::clamp(bar->speed->GetValue() + (id == kSpeedSlower ? 1 : -1),
                                             bar->speed->GetMin(), bar->speed->GetMax());
                bar->speed->SetValue(value);
                // SetValue sends no slider event, so the handler bound in BindControlBar doesn't
                // run and the change is passed on by hand.
                OnSpeedChanged(value);
            }
        return true;
    case cmd::CancelBlock:
        OnCancelBlock();
        return true;
    case cmd::RemoveCurrent:
        return RemoveCurrent(0);
    case cmd::LeftChannel:
        // Toggling the left channel means flipping the flag that limits the correction to the
        // right one; RemoveCurrent does this with an exclusive or.
        return RemoveCurrent(Click::RightChannelOnly);
    case cmd::RightChannel:
        return RemoveCurrent(Click::LeftChannelOnly);
    case cmd::AdjustInsert:
        StartAdjustInsert();
        // StartAdjustInsert returns nothing and may stop at its zoom question, so the mode flag
        // tells whether adjusting is on.
        return adjustMode_;
    case cmd::ShrinkCorrection:
        Shrink();
        return adjustMode_;
    case cmd::InsertCue:
        return InsertCue();
    case cmd::FindNext:
    case cmd::FindPrevious:
        return Find(id == cmd::FindNext);
    case cmd::NextTrackMarker:
    case cmd::PreviousTrackMarker: {
        const int marker =
            id == cmd::NextTrackMarker ? doc_.FindNextTrackMarker() : doc_.FindPreviousTrackMarker();
        if (marker <= 0) {
            wxBell();
            return false;
        }
        doc_.GoToClick(marker);
        JumpPlayback(doc_.GetRecords().Clicks()[marker].position);
        Repaint();
        return true;
    }
    case cmd::AuditionBoundary:
        auditionMode_ = 1;
        return AuditionSelection();
    case cmd::SplitTrack:
        // The enabling rule includes painted, so current can't be null here.
        if (doc_.SplitTrackAt(current->position)) {
            doc_.SetModifiedFlag(true);
            Repaint();
            return true;
        }
        return false;
    case cmd::HideNormalisation:
        hideNormalisation_ = !hideNormalisation_;
        Repaint();
        return true;
    case cmd::BackgroundClassic:
    case cmd::BackgroundWhite:
    case cmd::BackgroundGrey:
        options_.Background = static_cast<ViewBackground>(id - cmd::BackgroundClassic);
        options_.Save(false);
        Repaint();
        return true;
    case cmd::ZoomIn:
    case kZoomInStep:
        StepHorizontal(-1);
        return true;
    case cmd::ZoomOut:
    case kZoomOutStep:
        StepHorizontal(1);
        return true;
    case cmd::ZoomToSelection:
        doc_.SetBlockAndZoom(blockStart_, blockEnd_);
        Repaint();
        return true;
    case kVerticalFiner:
        StepVertical(-1);
        return true;
    case kVerticalCoarser:
        StepVertical(1);
        return true;
    case cmd::CutAndSplice: {
        // With no block in the document, one is made from the current correction, after zooming in
        // if a division holds 1000 frames or more.
        if (!doc_.GetSelection().HasBlock()) {
            ViewHost *frame = host_;
            if (doc_.IsWaveDisplaySelected() && framesPerDivision_ >= 1000) {
                if (!askedCutZoom_ &&
                    ShowMessageBox(
                        L"To aid adjustment, the horizontal scale will\nbe expanded to 100 samples "
                        L"per division.\nContinue with Cut & Splice?",
                        MB_YESNO | MB_ICONQUESTION) != IDYES)
                    return false;
                // Set only after a yes, so a refusal is followed by the same question next time,
                // while later zooms happen without asking.
                askedCutZoom_ = true;
                if (frame) {
                    frame->SetHorizontalScale(5, true);
                    framesPerDivision_ = std::max<int64_t>(1, frame->GetFramesPerDivision());
                }
            }
            const int64_t at = current->position;
            // The block reaches 80 bytes, or 20 frames of 4 bytes, to each side: a correction at
            // 100000 gives 99920 to 100080. The document and the view hold separate copies of the
            // edges, so both are set.
            doc_.SetBlock(at - 80, at + 80);
            SetBlockEdges(at - 80, at + 80);
        }
        if (ViewHost *frame = host_)
            frame->EnableControls(false);
        // Set before the callback, because FollowDocument leaves the block edges alone while this
        // flag is on.
        cutWindowOpen_ = true;
        if (onShowCutWindow)
            onShowCutWindow();
        Repaint();
        return true;
    }
    default:
        // An unknown id passes IsCommandEnabled by its default and is turned down here.
        return false;
    }
}
