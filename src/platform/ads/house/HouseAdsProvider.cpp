/*
 * Shows advertisements made from the game's own content: JSON card lists under resources, drawn on
 * a canvas above the game. A load request just marks a slot as pending; the next Update reads the
 * card, raises the loaded or failed event and refreshes the banner. The views are built on first
 * showing and then reused. While an interstitial is up, sound is paused and game input blocked,
 * and Update counts the time until it may be closed. Showing and closing must stay paired, since
 * the hold remembers the earlier sound state.
 */
#include "platform/ads/house/HouseAdsProvider.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "platform/audio/AudioListener.h"
#include "platform/content/Assets.h"
#include "platform/content/ContentPaths.h"
#include "platform/input/InputService.h"
#include "platform/render/Texture.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiService.h"

namespace {
constexpr size_t kMaxListBytes = 256 * 1024;  // a card list is a few lines; anything bigger is not one
// Both text limits count bytes, not characters, so accented or non-Latin letters use up more of
// them.
constexpr size_t kMaxTitle = 80;
constexpr size_t kMaxText = 240;
constexpr int kSortingOrder = 30000;          // over every canvas of the game
const Vector2 kBannerSize{400, 64};           // canvas units of a 1280 x 720 screen matched by height

// With equal anchors, size is the element's own size; where the anchors span the parent, it is
// added to that span, so a negative value leaves a margin.
RectTransform* Place(SceneObject* o, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 position, Vector2 size) {
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    rt->pivot = pivot;
    rt->anchoredPosition = position;
    rt->sizeDelta = size;
    return rt;
}

SceneObject* Child(SceneObject* parent, const std::string& name) { return CreateObject(name, parent->transform()); }

Image* Fill(SceneObject* o, const Color& color, bool blocks) {
    auto* image = o->AddComponent<Image>();
    image->color = color;
    image->raycastTarget = blocks;
    return image;
}

Text* Label(SceneObject* o, float size, TextAnchor alignment, const Color& color = Color::white) {
    auto* text = o->AddComponent<Text>();
    text->fontSize = size;
    text->alignment = alignment;
    text->color = color;
    text->shadow = true;
    return text;
}

// Null when the view, the child or its component is missing, which lets ShowCard serve views with
// different parts.
Text* TextOf(SceneObject* view, const std::string& child) {
    Transform* t = view ? view->transform()->Find(child) : nullptr;
    return t ? t->gameObject()->GetComponent<Text>() : nullptr;
}

Image* ImageOf(SceneObject* view, const std::string& child) {
    Transform* t = view ? view->transform()->Find(child) : nullptr;
    return t ? t->gameObject()->GetComponent<Image>() : nullptr;
}

// Every false return sets error, which Update passes on as the failure event's reason.
bool ReadList(const std::string& adUnitId, nlohmann::json& list, std::string& error) {
    const std::string relative = "resources/" + adUnitId + ".json";
    // The ad unit becomes part of a file path, so it is checked before anything is opened.
    if (adUnitId.empty() || !ContentPaths::IsSafeRelative(relative)) {
        error = "'" + adUnitId + "' is not a house ad unit";
        return false;
    }
    std::ifstream in(ContentPaths::Resolve(relative), std::ios::binary);
    if (!in) {
        error = "no house cards for the ad unit '" + adUnitId + "' (" + relative + ")";
        return false;
    }
    std::string bytes;
    char buffer[4096];
    // The last, partly filled read reports failure yet still delivers bytes; testing gcount keeps
    // that tail. The size check inside the loop stops an oversized file after at most one extra
    // buffer.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<size_t>(in.gcount()));
        if (bytes.size() > kMaxListBytes) {
            error = relative + " is larger than a card list can be";
            return false;
        }
    }
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // test rejects.
    list = nlohmann::json::parse(bytes, nullptr, false);
    if (list.is_discarded() || !list.is_object() || !list.contains("cards") || !list["cards"].is_array() ||
        list["cards"].empty()) {
        error = relative + " is not a list of cards ({\"cards\": [...]})";
        return false;
    }
    return true;
}
}  // namespace

HouseAdsProvider::~HouseAdsProvider() {
    if (showing) HoldGame(false);
    if (SceneObject* o = root.get()) Destroy(o);
}

// Reads the list anew for each load and writes to card only once everything, picture included, has
// succeeded; a failure leaves the caller's card untouched.
bool HouseAdsProvider::ReadCard(const std::string& adUnitId, size_t index, Card& card, std::string& error) {
    nlohmann::json list;
    if (!ReadList(adUnitId, list, error)) return false;
    const nlohmann::json& cards = list["cards"];
    // The index keeps growing and wraps here: with three cards, index 4 gives position 1, which
    // messages call card 2.
    const size_t at = index % cards.size();
    const nlohmann::json& c = cards[at];
    const std::string where = "card " + std::to_string(at + 1) + " of '" + adUnitId + "'";
    // A missing optional field counts as success and leaves out as it was; a field that is present
    // must be a string within the limit, and a required one must not be empty.
    auto text = [&](const char* field, size_t limit, std::string& out, bool required) {
        if (!c.contains(field)) {
            if (required) error = where + " has no " + field;
            return !required;
        }
        if (!c[field].is_string() || c[field].get_ref<const std::string&>().size() > limit ||
            (required && c[field].get_ref<const std::string&>().empty())) {
            error = where + ": " + field + " is not a text of up to " + std::to_string(limit) + " bytes";
            return false;
        }
        out = c[field].get<std::string>();
        return true;
    };
    if (!c.is_object()) {
        error = where + " is not a card";
        return false;
    }
    Card read;
    std::string picture;
    if (!text("title", kMaxTitle, read.title, true) || !text("text", kMaxText, read.text, false) ||
        !text("picture", 260, picture, true))
        return false;
    std::string why;
    read.picture = Assets::Load<Texture>(picture, &why);
    if (!read.picture) {
        error = where + ": picture '" + picture + "' does not load: " + why;
        return false;
    }
    card = std::move(read);
    return true;
}

// The request is cleared and the index advanced before reading. A broken card is thus passed over
// by the next load, and a handler that asks again from the loaded or failed event sets a new
// request for the next Update instead of losing it. On failure, a card loaded earlier stays
// available.
bool HouseAdsProvider::LoadNext(Slot& slot, std::string& error) {
    slot.pending = false;
    const size_t index = slot.nextCard++;
    Card card;
    if (!ReadCard(slot.unit, index, card, error)) return false;
    slot.card = std::move(card);
    slot.loaded = true;
    return true;
}

// Starts over with an empty slot and hides the old strip. bannerWanted is kept, so a banner that
// was asked for appears once the new unit has loaded.
void HouseAdsProvider::CreateBanner(const std::string& adUnitId, AdPosition position) {
    banner = Slot{};
    banner.unit = adUnitId;
    banner.created = true;
    bannerPosition = position;
    if (SceneObject* view = bannerView.get()) view->SetActive(false);
}

void HouseAdsProvider::LoadBanner(const AdRequest&) {
    if (banner.created) banner.pending = true;
}

void HouseAdsProvider::ShowBanner() {
    if (!banner.created) return;
    bannerWanted = true;
    PlaceBanner();
}

void HouseAdsProvider::HideBanner() {
    bannerWanted = false;
    PlaceBanner();
}

bool HouseAdsProvider::IsBannerShowing() const {
    SceneObject* view = bannerView.get();
    return view && view->activeSelf();
}

// Showing and loading may come in either order: ShowBanner, HideBanner and Update all end here,
// and the strip appears when both conditions hold. Views are not built merely to hide them.
void HouseAdsProvider::PlaceBanner() {
    const bool visible = bannerWanted && banner.loaded;
    if (visible) BuildViews();
    if (SceneObject* view = bannerView.get()) view->SetActive(visible);
}

void HouseAdsProvider::CreateInterstitial(const std::string& adUnitId) {
    const bool wasShowing = showing;
    // Creating the same unit again continues its rotation; another unit starts at its first card.
    const size_t next = interstitial.unit == adUnitId ? interstitial.nextCard : 0;
    interstitial = Slot{};
    interstitial.unit = adUnitId;
    interstitial.created = true;
    interstitial.nextCard = next;
    // The one on screen stays until closed.
    showing = wasShowing;
}

void HouseAdsProvider::LoadInterstitial(const AdRequest&) {
    // This failure is raised inside the call; other results arrive from Update.
    if (!interstitial.created) return InterstitialFailedToLoad.Invoke("no interstitial was created");
    interstitial.pending = true;
}

void HouseAdsProvider::ShowInterstitial() {
    if (!interstitial.loaded || showing) return;
    BuildViews();
    SceneObject* view = interstitialView.get();
    if (!view) return;
    // Showing uses up the loaded card. The copy in shownCard lets a load made meanwhile replace
    // interstitial.card without changing what is on screen.
    interstitial.loaded = false;
    shownCard = interstitial.card;
    ShowCard(view, shownCard);
    showing = true;
    shownFor = 0;
    if (SceneObject* close = closeButton.get()) close->SetActive(false);
    if (Text* t = countdown ? countdown->GetComponent<Text>() : nullptr) t->SetText(std::to_string(static_cast<int>(kCloseDelay)));
    if (SceneObject* c = countdown.get()) c->SetActive(true);
    view->SetActive(true);
    HoldGame(true);
    // Raised last, so handlers find the view active and the game already held.
    InterstitialOpened.Invoke();
}

// Used by both the button and the Escape key. The hold is released before the event, so a handler
// that shows the next interstitial saves the restored sound state, not the paused one.
void HouseAdsProvider::Close() {
    if (!CanClose()) return;
    showing = false;
    if (SceneObject* view = interstitialView.get()) view->SetActive(false);
    HoldGame(false);
    InterstitialClosed.Invoke();
}

// Calls must alternate between true and false: a second hold in a row would record the pause made
// by the first, and the sound would stay off after release. Callers keep to this through showing.
void HouseAdsProvider::HoldGame(bool hold) {
    Engine* engine = Engine::current();
    if (hold) {
        soundWasPaused = AudioListener::pause;
        AudioListener::pause = true;
    } else {
        AudioListener::pause = soundWasPaused;
    }
    if (!engine) return;
    if (auto* input = engine->GetService<InputService>()) input->SetGameInputBlocked(hold);
    // A finger already on a button or the stick lets go of it; the card is over them now.
    if (hold)
        if (auto* ui = engine->GetService<UiService>()) ui->CancelPresses();
}

// Loads are handled before the countdown, so an interstitial shown from the InterstitialLoaded
// handler already counts this frame's seconds.
void HouseAdsProvider::Update(float seconds) {
    std::string error;
    if (interstitial.pending) {
        if (LoadNext(interstitial, error)) InterstitialLoaded.Invoke();
        else InterstitialFailedToLoad.Invoke(error);
    }
    if (banner.pending) {
        if (LoadNext(banner, error)) {
            // If the views do not exist yet, BuildViews fills in the card when PlaceBanner first
            // needs them.
            if (SceneObject* view = bannerView.get()) ShowCard(view, banner.card);
            PlaceBanner();
        } else {
            BannerFailedToLoad.Invoke(error);
        }
    }
    if (!showing) return;
    if (!interstitialView) {
        // Something removed the view (a scene tool, a test): the game must not stay held.
        showing = false;
        HoldGame(false);
        InterstitialClosed.Invoke();
        return;
    }
    // Negative or non-finite steps are ignored; adding a NaN would make the comparison below false
    // for good and the card impossible to close.
    if (std::isfinite(seconds) && seconds > 0) shownFor += seconds;
    const bool closable = shownFor >= kCloseDelay;
    if (SceneObject* close = closeButton.get()) close->SetActive(closable);
    // Rounded up, so 2.3 seconds left reads 3; the number gives way to the close button when the
    // delay is over.
    if (SceneObject* c = countdown.get()) {
        c->SetActive(!closable);
        if (Text* t = c->GetComponent<Text>())
            t->SetText(std::to_string(static_cast<int>(std::ceil(kCloseDelay - shownFor))));
    }
    // Escape (the phone's back key) closes it too, once it may be closed.
    if (closable)
        if (auto* input = Engine::current()->GetService<InputService>(); input && input->GetKeyDown(KeyCode::Escape))
            Close();
}

void HouseAdsProvider::TextsChanged() {
    if (SceneObject* view = bannerView.get(); view && banner.loaded) ShowCard(view, banner.card);
    // Uses shownCard, because interstitial.card may already hold the next advertisement.
    if (SceneObject* view = interstitialView.get(); view && showing) ShowCard(view, shownCard);
}

// Finds the parts by child name, so names here and in BuildViews must match. The banner has no Tag
// or Close; those lookups give null and are skipped.
void HouseAdsProvider::ShowCard(SceneObject* view, const Card& card) {
    if (Text* t = TextOf(view, "Title")) t->SetText(Localized(card.title));
    if (Text* t = TextOf(view, "Text")) t->SetText(Localized(card.text));
    if (Image* picture = ImageOf(view, "Picture")) picture->sprite = card.picture;
    if (Text* t = TextOf(view, "Tag")) t->SetText(Localized("Advertisement"));
    if (Text* t = TextOf(view, "Close/Label")) t->SetText(Localized("Close"));
}

// Builds both views together, hidden, the first time either is needed; later calls return at once
// while the root exists.
void HouseAdsProvider::BuildViews() {
    if (root) return;
    SceneObject* canvasObject = CreateObject("House Ads");
    // Keeps the canvas, and an advertisement on it, across scene changes.
    DontDestroyOnLoad(canvasObject);
    canvasObject->layer = 5;  // the UI layer
    canvasObject->AddComponent<RectTransform>();
    auto* canvas = canvasObject->AddComponent<Canvas>();
    canvas->referenceResolution = Vector2(1280, 720);
    // Scales by height alone: on a 1920 x 1080 screen the factor is 1.5, so the 400 x 64 banner
    // covers 600 x 96 pixels.
    canvas->matchWidthOrHeight = 1;
    canvas->sortingOrder = kSortingOrder;
    root = canvasObject;

    // The banner: picture, title and line in a strip at its corner.
    SceneObject* strip = Child(canvasObject, "Banner");
    const bool top = bannerPosition == AdPosition::TopLeft || bannerPosition == AdPosition::Top ||
                     bannerPosition == AdPosition::TopRight;
    const float x = bannerPosition == AdPosition::TopLeft || bannerPosition == AdPosition::BottomLeft     ? 0.0f
                    : bannerPosition == AdPosition::TopRight || bannerPosition == AdPosition::BottomRight ? 1.0f
                                                                                                          : 0.5f;
    // One point serves as both anchors and the pivot, so the strip's own corner or edge lies on
    // the screen's: BottomRight gives (1, 0), Top gives (0.5, 1).
    const Vector2 corner(x, top ? 1.0f : 0.0f);
    Place(strip, corner, corner, corner, Vector2::zero, kBannerSize);
    Fill(strip, Color(0.06f, 0.09f, 0.12f, 0.92f), true);
    SceneObject* bannerPicture = Child(strip, "Picture");
    Place(bannerPicture, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {4, 0}, {112, 56});
    Fill(bannerPicture, Color::white, false);
    SceneObject* bannerTitle = Child(strip, "Title");
    // The picture ends at 116, the text starts at 124, and the width is 400 - 130 = 270, which
    // leaves 6 units at the right. The heights of title and line, with their 4-unit margins, add
    // up to the strip's 64.
    Place(bannerTitle, {0, 1}, {1, 1}, {0, 1}, {124, -4}, {-130, 30});
    Label(bannerTitle, 24, TextAnchor::MiddleLeft)->wrap = false;
    SceneObject* bannerText = Child(strip, "Text");
    Place(bannerText, {0, 0}, {1, 0}, {0, 0}, {124, 4}, {-130, 26});
    Label(bannerText, 16, TextAnchor::MiddleLeft, Color(0.8f, 0.86f, 0.92f, 1))->wrap = false;
    strip->SetActive(false);
    bannerView = strip;
    if (banner.loaded) ShowCard(strip, banner.card);

    // The interstitial: a dark cover that takes every touch, the card in the middle, close in the corner.
    SceneObject* cover = Child(canvasObject, "Interstitial");
    Place(cover, {0, 0}, {1, 1}, {0.5f, 0.5f}, Vector2::zero, Vector2::zero);
    Fill(cover, Color(0, 0, 0, 0.9f), true);
    SceneObject* tag = Child(cover, "Tag");
    Place(tag, {0, 1}, {0, 1}, {0, 1}, {24, -16}, {400, 36});
    Label(tag, 22, TextAnchor::MiddleLeft, Color(1, 1, 1, 0.7f));
    SceneObject* card = Child(cover, "Card");
    Place(card, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, Vector2::zero, {760, 500});
    Fill(card, Color(0.11f, 0.15f, 0.2f, 1), false);
    // Picture, title and text are children of the cover, not of the card, because ShowCard looks
    // for them directly under the view. Measured from the centre, they run from 230 to -130, -136
    // to -192 and -192 to -240, inside the card's 250 to -250.
    SceneObject* picture = Child(cover, "Picture");
    Place(picture, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 1}, {0, 230}, {720, 360});
    Fill(picture, Color::white, false);
    SceneObject* title = Child(cover, "Title");
    Place(title, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 1}, {0, -136}, {720, 56});
    Label(title, 44, TextAnchor::MiddleCenter);
    SceneObject* line = Child(cover, "Text");
    Place(line, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 1}, {0, -192}, {720, 48});
    Label(line, 26, TextAnchor::UpperCenter, Color(0.85f, 0.9f, 0.95f, 1));
    SceneObject* wait = Child(cover, "Countdown");
    // Shares its corner and offset with the close button; Update shows one of the two at a time.
    Place(wait, {1, 1}, {1, 1}, {1, 1}, {-24, -16}, {64, 64});
    Fill(wait, Color(1, 1, 1, 0.15f), false);
    Label(wait, 30, TextAnchor::MiddleCenter);
    countdown = wait;
    SceneObject* close = Child(cover, "Close");
    Place(close, {1, 1}, {1, 1}, {1, 1}, {-24, -16}, {180, 64});
    Fill(close, Color(0.85f, 0.52f, 0.16f, 1), true);
    // The handler holds a plain pointer to this provider, whose destructor destroys the root and
    // the button with it.
    close->AddComponent<Button>()->onClick.Add([this] { Close(); });
    SceneObject* closeLabel = Child(close, "Label");
    Place(closeLabel, {0, 0}, {1, 1}, {0.5f, 0.5f}, Vector2::zero, Vector2::zero);
    Label(closeLabel, 28, TextAnchor::MiddleCenter);
    close->SetActive(false);
    closeButton = close;
    cover->SetActive(false);
    interstitialView = cover;
}
