// The desktop ad SDK's full-screen shows (videos, splash, interstitial), their countdown and
// buttons, and the feed strip. Runs on the SDK thread with the state lock as each step says.
#include "engine/native/AdSdkCore.h"

namespace engine::native::ads {

// Serves both video formats: the listener that is set receives the callbacks, and format selects
// the countdown and the faults. The outcome is decided under sm and reported after its release,
// because std::mutex is not recursive and a listener may call code that locks it.
void AdSdkCore::ShowVideo(AdFormat format, uint64_t adId, const AdUnit& unit, std::shared_ptr<RewardAdInteractionListener> reward,
                           std::shared_ptr<FullVideoInteractionListener> full) {
    // Even an immediate show goes through the queue, so callbacks arrive on the SDK thread and not
    // inside the caller's call. Capturing unit by value matters, since the caller's reference may
    // be gone by then.
    Schedule(0, [self = shared_from_this(), format, adId, unit, reward, full] {
        std::string message;
        int code = 0;
        bool renderFail = false, waterfall = false, videoError = false;
        uint64_t showId = 0;
        {
            std::lock_guard l(self->sm);
            code = self->TakeAdForShow(adId, message);
            // Faults are tried only once the ad has passed its checks, so a refused show does not
            // use one up. The ad has already left loaded here, so an injected failure still spends
            // it.
            if (!code && self->TakeFault(format, Fault::ShowFailed)) {
                code = ErrorCode::ShowFailed;
                message = "show failed";
            }
            // No overlay is put up in this case, and current stays empty for the next show.
            if (!code && self->TakeFault(format, Fault::RenderFail)) renderFail = true;
            if (!code && !renderFail) {
                waterfall = self->TakeFault(format, Fault::WaterfallFillFail);
                videoError = self->TakeFault(format, Fault::VideoError);
                Show show;
                show.format = format;
                show.adId = adId;
                show.reward = reward;
                show.full = full;
                if (format == AdFormat::RewardVideo) {
                    // The verification faults are taken when the show starts and carried in it
                    // until the countdown ends. A video closed early has therefore used them up as
                    // well.
                    show.verifyFail = self->TakeFault(format, Fault::RewardVerifyFail);
                    show.verifyFalse = self->TakeFault(format, Fault::RewardVerifyFalse);
                    show.verifyTwice = self->TakeFault(format, Fault::RewardVerifyTwice);
                }
                bool isReward = format == AdFormat::RewardVideo;
                self->BeginOverlay(show, isReward ? OverlayKind::RewardVideo : OverlayKind::FullVideo, unit,
                                   isReward ? self->settings.rewardCountdownSeconds : self->settings.fullCountdownSeconds);
                // The id is assigned inside BeginOverlay, so it is read back here; later tasks use
                // it to recognise their own show.
                showId = self->current->id;
            }
        }
        if (code) {
            if (reward) reward->OnAdShowFailed(code, message);
            if (full) full->OnAdShowFailed(code, message);
            return;
        }
        if (renderFail) {
            if (reward) reward->OnViewRenderFail(ErrorCode::RenderFailed, "render failed");
            if (full) full->OnViewRenderFail(ErrorCode::RenderFailed, "render failed");
            return;
        }
        // Only a notice: the show carries on and OnAdShow follows.
        if (waterfall) {
            if (reward) reward->OnWaterfallRitFillFail("desktop waterfall: a network did not fill");
            if (full) full->OnWaterfallRitFillFail("desktop waterfall: a network did not fill");
        }
        if (reward) reward->OnAdShow();
        if (full) full->OnAdShow();
        if (videoError) {
            // Queued before the first Tick, so it runs ahead of it. EndOverlay then clears
            // current, and that Tick finds no show and ends the countdown; even a 1 second video
            // fails before it can complete.
            self->Schedule(1, [self, showId] {
                std::shared_ptr<RewardAdInteractionListener> r;
                std::shared_ptr<FullVideoInteractionListener> f;
                {
                    std::lock_guard l(self->sm);
                    // The player may have closed the video within that second, and another show
                    // may have begun; the id check keeps the error away from both.
                    if (!self->current || self->current->id != showId) return;
                    r = self->current->reward;
                    f = self->current->full;
                    self->EndOverlay();
                }
                if (r) r->OnVideoError(ErrorCode::VideoFailed, "video playback failed");
                if (f) f->OnVideoError(ErrorCode::VideoFailed, "video playback failed");
            });
        }
        self->Schedule(1, [self, showId] { self->Tick(showId); });
    });
}

// Works like ShowVideo but has no render or playback failure; its countdown ends the overlay by
// itself.
void AdSdkCore::ShowSplash(uint64_t adId, const AdUnit& unit, std::shared_ptr<SplashInteractionListener> listener) {
    Schedule(0, [self = shared_from_this(), adId, unit, listener] {
        std::string message;
        int code = 0;
        bool waterfall = false;
        uint64_t showId = 0;
        {
            std::lock_guard l(self->sm);
            code = self->TakeAdForShow(adId, message);
            if (!code && self->TakeFault(AdFormat::Splash, Fault::ShowFailed)) {
                code = ErrorCode::ShowFailed;
                message = "show failed";
            }
            if (!code) {
                waterfall = self->TakeFault(AdFormat::Splash, Fault::WaterfallFillFail);
                Show show;
                show.format = AdFormat::Splash;
                show.adId = adId;
                show.splash = listener;
                // BeginOverlay makes this the current show, so until it ends other full-screen
                // shows get OverlayBusy.
                self->BeginOverlay(show, OverlayKind::Splash, unit, self->settings.splashSeconds);
                showId = self->current->id;
            }
        }
        if (!listener) return;
        if (code) {
            listener->OnAdShowFailed(code, message);
            return;
        }
        if (waterfall) listener->OnWaterfallRitFillFail("desktop waterfall: a network did not fill");
        listener->OnAdShow();
        self->Schedule(1, [self, showId] { self->Tick(showId); });
    });
}

// An interstitial has no countdown: no Tick is scheduled, and it stays up until Close ends it.
void AdSdkCore::ShowInterstitial(uint64_t adId, const AdUnit& unit, std::shared_ptr<InterstitialInteractionListener> listener) {
    Schedule(0, [self = shared_from_this(), adId, unit, listener] {
        std::string message;
        int code = 0;
        {
            std::lock_guard l(self->sm);
            code = self->TakeAdForShow(adId, message);
            if (!code && self->TakeFault(AdFormat::Interstitial, Fault::ShowFailed)) {
                code = ErrorCode::ShowFailed;
                message = "show failed";
            }
            if (!code) {
                Show show;
                show.format = AdFormat::Interstitial;
                show.adId = adId;
                show.inter = listener;
                self->BeginOverlay(show, OverlayKind::Interstitial, unit, 0);
            }
        }
        if (!listener) return;
        if (code) listener->OnInterstitialShowFail(code, message);
        else listener->OnInterstitialShow();
    });
}

// Handles one second and queues the next until the count reaches 0. With 15 seconds the overlay
// starts at 15, the first tick shows 14 and the fifteenth finishes. A countdown set to 0 still
// takes one tick to finish.
void AdSdkCore::Tick(uint64_t showId) {
    Show show;
    bool done = false;
    bool autoClose = false;
    {
        std::lock_guard l(sm);
        // A tick left over from a closed show ends here, since show ids are not reused. The
        // finished test keeps the completion callbacks from running twice.
        if (!current || current->id != showId || overlay.finished) return;
        show = *current;
        overlay.secondsLeft = std::max(0, overlay.secondsLeft - 1);
        overlay.countdownText = Countdown(overlay.secondsLeft);
        if (overlay.secondsLeft == 0) {
            done = true;
            overlay.finished = true;
            // The button changes from skip to close at the end. Close ignores a show without a
            // visible close button, so the automatic close below depends on this too.
            if (show.format == AdFormat::FullVideo) {
                overlay.skip = {};
                overlay.close = {true, kCornerButton, settings.texts.close};
            }
            autoClose = settings.autoCloseFinishedVideos;
        }
        // A splash leaves the screen before its callbacks run. Videos stay up, with current still
        // set, until they are closed.
        if (done && show.format == AdFormat::Splash) EndOverlay();
        Changed();
    }
    if (!done) {
        Schedule(1, [self = shared_from_this(), showId] { self->Tick(showId); });
        return;
    }
    switch (show.format) {
        case AdFormat::RewardVideo:
            if (show.reward) {
                show.reward->OnVideoComplete();
                // verifyFail wins over the other two faults. With verifyFalse and verifyTwice both
                // set, the listener gets false twice.
                if (show.verifyFail) show.reward->OnRewardVerifyFail();
                else show.reward->OnRewardVerify(!show.verifyFalse);
                if (!show.verifyFail && show.verifyTwice) show.reward->OnRewardVerify(!show.verifyFalse);
            }
            break;
        case AdFormat::FullVideo:
            if (show.full) show.full->OnVideoComplete();
            break;
        case AdFormat::Splash:
            if (show.splash) {
                show.splash->OnAdTimeOver();
                if (settings.splashCloseAfterEnd) show.splash->OnAdClose();
            }
            return;
        default: break;
    }
    // Runs with sm released, because Close locks it. finished is already set, so a reward video
    // closed this way does not report OnSkippedVideo.
    if (autoClose) Close(showId);
}

// Calls the listener directly on the calling thread, so it belongs on the SDK thread, as in the
// call from Tick.
void AdSdkCore::Close(uint64_t showId) {
    Show show;
    bool early = false;
    {
        std::lock_guard l(sm);
        // A second press, or one meant for an earlier show, finds no matching show and does
        // nothing, so OnAdClose is not repeated.
        if (!current || current->id != showId || !overlay.close.visible) return;
        show = *current;
        // Has to be read before EndOverlay, which resets finished along with the rest of the
        // overlay.
        early = !overlay.finished;
        EndOverlay();
    }
    switch (show.format) {
        case AdFormat::RewardVideo:
            if (show.reward) {
                if (early) show.reward->OnSkippedVideo();  // closed before the end: no reward
                show.reward->OnAdClose();
            }
            break;
        case AdFormat::FullVideo:
            if (show.full) show.full->OnAdClose();
            break;
        case AdFormat::Interstitial:
            if (show.inter) show.inter->OnInterstitialClosed();
            break;
        default: break;
    }
}

// Ends a full video or a splash early; pending ticks stop by themselves once current is cleared.
void AdSdkCore::Skip(uint64_t showId) {
    Show show;
    {
        std::lock_guard l(sm);
        // Once a full video has finished, Tick has removed its skip button, so a late skip is
        // ignored and the player has to close it.
        if (!current || current->id != showId || !overlay.skip.visible) return;
        show = *current;
        EndOverlay();
    }
    // A skipped full video always reports the close as well, while for a splash that depends on
    // splashCloseAfterEnd.
    if (show.format == AdFormat::FullVideo && show.full) {
        show.full->OnSkippedVideo();
        show.full->OnAdClose();
    } else if (show.format == AdFormat::Splash && show.splash) {
        show.splash->OnAdSkip();
        if (settings.splashCloseAfterEnd) show.splash->OnAdClose();
    }
}

// Leaves the overlay and the countdown as they are; a click does not end the show.
void AdSdkCore::Click(uint64_t showId) {
    Show show;
    {
        std::lock_guard l(sm);
        if (!current || current->id != showId) return;
        show = *current;
    }
    // ShowVideo, ShowSplash and ShowInterstitial fill only the listeners of their own format, so
    // testing the pointers takes the place of a switch on the format.
    if (show.reward) show.reward->OnAdVideoBarClick();
    if (show.full) show.full->OnAdVideoBarClick();
    if (show.splash) show.splash->OnAdClicked();
    if (show.inter) show.inter->OnAdClicked();
}

// Does not look at current, so a strip can go up while a full-screen ad is showing. The listener
// is looked up by ad id and may be absent; the strip is then shown without callbacks.
void AdSdkCore::ShowFeed(uint64_t adId, int index, int widthPx, int topMarginPx) {
    Schedule(0, [self = shared_from_this(), adId, index, widthPx, topMarginPx] {
        std::shared_ptr<FeedInteractionListener> listener;
        int code = 0;
        std::string message;
        Rect rect;
        {
            std::lock_guard l(self->sm);
            auto it = self->feedListeners.find(adId);
            if (it != self->feedListeners.end()) listener = it->second;
            // Showing an ad removes it from loaded, so a second ShowFeed for the same ad ends in
            // OnRenderFail, even while its strip is still up.
            if (!self->loaded.count(adId)) {
                code = ErrorCode::AlreadyShown;
                message = "feed ad already used";
            } else if (self->TakeFault(AdFormat::Feed, Fault::RenderFail)) {
                code = ErrorCode::RenderFailed;
                message = "feed render failed";
                // A failed render spends the ad too, so trying again needs a new load.
                self->loaded.erase(adId);
            } else {
                self->loaded.erase(adId);
                // A reference into the overlay, so the assignment replaces any strip already up.
                // feedAdId moves with it, and hides or clicks for the earlier ad no longer match.
                FeedStrip& f = self->overlay.feed;
                f = self->FeedLook(index, widthPx, topMarginPx);
                rect = f.rect;
                self->feedAdId = adId;
                self->infos[adId] = AdInfo{"desktop", "0", ""};
                self->Changed();
            }
        }
        if (!listener) return;
        if (code) {
            listener->OnRenderFail(code, message);
            return;
        }
        // Reports the size in canvas units after scaling, not the pixel width that was asked for.
        listener->OnRenderSuccess(rect.width, rect.height);
        listener->OnAdShow();
    });
}

void AdSdkCore::HideFeed(uint64_t adId, bool dismissed) {
    Schedule(0, [self = shared_from_this(), adId, dismissed] {
        std::shared_ptr<FeedInteractionListener> listener;
        {
            std::lock_guard l(self->sm);
            self->loaded.erase(adId);  // a hidden feed ad is used up
            // A hide for an ad that is not on screen stops here, so it cannot take down another
            // ad's strip, and a repeated dismissal reports only once.
            if (self->feedAdId != adId || !self->overlay.feed.visible) return;
            self->overlay.feed = FeedStrip{};
            self->feedAdId = 0;
            self->Changed();
            auto it = self->feedListeners.find(adId);
            if (it != self->feedListeners.end()) listener = it->second;
        }
        if (dismissed && listener) listener->OnAdDismiss();
    });
}

void AdSdkCore::ClickFeed(uint64_t adId) {
    Schedule(0, [self = shared_from_this(), adId] {
        std::shared_ptr<FeedInteractionListener> listener;
        {
            std::lock_guard l(self->sm);
            // Checked when the task runs, not at the press: if the strip was hidden or replaced in
            // between, the click is dropped.
            if (self->feedAdId != adId) return;
            auto it = self->feedListeners.find(adId);
            if (it != self->feedListeners.end()) listener = it->second;
        }
        if (listener) listener->OnAdClicked();
    });
}

}  // namespace engine::native::ads
