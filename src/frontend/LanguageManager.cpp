/*
 * Translation is a static service: GetLocalizedString lower-cases a text, looks it up and falls
 * back to the text as given. The component itself only keeps one instance alive across scenes. A
 * new language id enters through ChangeLanguage, which stores it and then refreshes the settings
 * screen, the registered LocalizedText objects and the LanguageChanged listeners, in that order.
 * ChooseFirstStartLanguage only writes the preference and leaves Language as it is, so the stored
 * choice takes effect once it is passed to ChangeLanguage.
 */
#include "frontend/LanguageManager.h"

#include <utility>
#include <vector>

#include "frontend/LocalizedText.h"
#include "frontend/PreferenceKeys.h"
#include "frontend/SettingsManager.h"
#include "platform/app/SystemServices.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Utf.h"
#include "platform/prefs/Preferences.h"
#include "platform/scene/Engine.h"

thread_local Ref<LanguageManager> LanguageManager::instance;
// Each thread has its own language, starting at 0, so texts appear as written until ChangeLanguage
// runs on that thread with another id.
thread_local int LanguageManager::Language = 0;
// Also per thread: a handler added on one thread hears only the changes made on that thread.
thread_local Event<> LanguageManager::LanguageChanged;

namespace {

// Keys are the lower-cased texts as the game writes them. Row 35's key starts with the Cyrillic "с"
// (U+0441) while "click to resupply" further down is Latin: both texts occur and both are kept.
// The last value holds two zero-width spaces (U+200B) on purpose.
const std::pair<const char*, const char*> kRussianRows[] = {
    {"general", "Основное"},
    {"controls", "Управление"},
    {"language", "Язык"},
    {"russian", "Русский"},
    {"sensetivity", "Чуствительность"},
    {"left shoot button", "Кнопка выстрела слева"},
    {"joystick visible", "Показывать джойстик"},
    {"graphics", "Графика"},
    {"texture quality", "Качество текстур"},
    {"low", "Низкое"},
    {"medium", "Среднее"},
    {"reduced", "Уменьшено"},
    {"high", "Высокоее"},
    {"ultra", "Ультра"},
    {"disabled", "Выключено"},
    {"enabled", "Включено"},
    {"hard", "Жесткие"},
    {"soft", "Мягкие"},
    {"gore", "Насилие"},
    {"shadow quality", "Качество теней"},
    {"debris quality", "Качество осколков"},
    {"foliage quality", "Качество растительности"},
    {"post-proccesing", "Пост обработка"},
    {"anti-aliasing", "Сглаживание"},
    {"color adjustments", "Регулировка цвета"},
    {"bloom", "Свечение"},
    {"debug", "Отладка"},
    {"fps counter", "Счетчик кадров"},
    {"demolition", "Разрушение"},
    {"siege", "Осада"},
    {"settings", "Настройки"},
    {"quit", "Выйти"},
    {"sandbox with infinite supply", "Песочница с бесконечными припасами"},
    {"defend supply against enemies", "Защищайте припасы от врагов"},
    {"сlick to resupply", "Пополнить запас"},
    {"pause menu", "МЕНЮ ПАУЗЫ"},
    {"restart", "Перезапустить"},
    {"resume", "Продолжить"},
    {"enter vehicle", "Сесть в машину"},
    {"body despawn time", "Очистка тел"},
    {"never", "Никогда"},
    {"instant", "Сразу"},
    {"1 分钟", "1 минута"},
    {"30 秒", "30 секунд"},
    {"15 秒", "15 секунд"},
    {"undo", "Отменить"},
    {"spawn menu", "Меню Спауна"},
    {"ragdoll", "Кукла"},
    {"back", "Назад"},
    {"map selection", "ВЫБОР КАРТЫ"},
    {"selected map", "ВЫБРАНАЯ КАРТА"},
    {"play", "Играть"},
    {"click to resupply", "Пополнить запасы"},
    {"supply crate", "Ящик с припасами"},
    {"loading", "Загрузка"},
    {"version", "Версия"},
    {"very low", "Очень низкое"},
    {"ultra low", "Ультра низкое"},
    {"owner", "Владелец"},
    {"lobby name", "Название комнаты"},
    {"lobby settings", "НАСТРОЙКИ КОМНАТЫ"},
    {"map", "Карта"},
    {"players", "Игроки"},
    {"search", "Поиск"},
    {"refresh", "Обновить"},
    {"hide locked", "Спрятать закрытые"},
    {"multiplayer", "Сетевая игра"},
    {"host server", "Создать сервер"},
    {"open", "Открыто"},
    {"lobby password", "Пароль комнаты"},
    {"create lobby", "Создать комнату"},
    {"cancel", "Отмена"},
    {"start server", "ЗАПУСТИТЬ СЕРВЕР"},
    {"leave lobby", "ПОКИНУТЬ"},
    {"public lobby", "Публичная комната"},
    {"private lobby", "Закрытая комната"},
    {"you were kicked by the room owner", "Вы были изгнаны основателем комнаты"},
    {"server was closed", "Сервер был выключен"},
    {"please enter your name in the settings tab first", "Пожалуйста, сперва введите свое имя во вкладке 'Настройки'"},
    {"the name is too short!", "Имя слишком короткое!"},
    {"the name is too long!", "Имя слишком длинное!"},
    {"玩家姓名", "Имя игрока"},
    {"send", "ОТПРАВИТЬ"},
    {"enter message", "Введите сообщение"},
    {"cleanup", "Очитска"},
    {"in development", "В разработке"},
    {"kick", "выгнать"},
    {"connect", "Присоединится"},
    {"enter password", "Введите пароль"},
    {"lobby", "Комната"},
    {"start game", "Начать игру"},
    {"gamemode", "Режим"},
    {"has password", "Имеет пароль"},
    {"please update your game", "Пожалуйста, обновите вашу игру"},
    {"server browser", "СПИСОК СЕРВЕРОВ"},
    {"protect the supplies", "ЗАЩИЩАЙТЕ ПРИПАСЫ"},
    {"failed to connect", "Не удалось подключиться"},
    {"this is early version of multiplayer, servers may restart unexpectedly. let me know if you having issues", "Это ранняя версия сетевой игры, сервера могут неожиданно перезагружатся, сообщите мне, если у вас возникнут проблемы"},
    {"error: servers unavailable. try again later, or try restarting the game", "Ошибка: сервера недоступны. Попробуйте позже или попробуйте перезапустить игру"},
    {"make sure you have the latest version of the game installed.", "Убедитесь, что у вас установлена \xE2\x80\x8B\xE2\x80\x8B" "последняя версия игры."},
};

// The siege's titles and labels: kept apart from the table above, which is the original one, row for row.
const std::pair<const char*, const char*> kSiegeRussianRows[] = {
    {"waiting for players", "Ожидание игроков"},
    {"get ready! game starting in {0}s", "Приготовьтесь! Игра начнётся через {0} с"},
    {"supplies were destroyed", "Припасы уничтожены"},
    {"the wave was beaten!", "Волна отбита!"},
    {"restart from the pause menu", "Начать заново можно в меню паузы"},
    {"supplies", "Припасы"},
};

// The spawn menu's item names.
const std::pair<const char*, const char*> kSandboxRussianRows[] = {
    {"crate", "Ящик"},
    {"barrel", "Бочка"},
    {"car", "Машина"},
    {"wooden wall", "Деревянная стена"},
    {"ramp", "Трамплин"},
};

// The settings screen, the menus and the house advertising write these texts in English; the rows above
// lack them, or spell the English key wrongly ("sensetivity", "post-proccesing") and stay for the texts
// that still use those spellings.
const std::pair<const char*, const char*> kRussianRowsForEnglishTexts[] = {
    {"sensitivity", "Чувствительность"},
    {"post-processing", "Постобработка"},
    {"1 minute", "1 минута"},
    {"30 seconds", "30 секунд"},
    {"15 seconds", "15 секунд"},
    {"show used memory", "Показывать занятую память"},
    {"player name", "Имя игрока"},
    {"website", "Сайт"},
    {"help", "Помощь"},
    {"close", "Закрыть"},
    {"advertisement", "Реклама"},
    {"bring the whole street down", "Снесите всю улицу"},
    {"try every weapon on every wall", "Испытайте любое оружие на любой стене"},
    {"direct connect", "Прямое подключение"},
    {"master server", "Сервер списка игр"},
    {"connecting...", "Подключение..."},
};

const auto reg = ComponentType<LanguageManager>("LanguageManager");

}  // namespace

// The first call builds the table, and C++ makes threads that arrive together wait for that single
// construction. The returned reference stays valid until the program exits, so callers need not
// copy the map.
const std::unordered_map<std::string, std::string>& LanguageManager::RussianLanguage() {
    // Immutable once built, so one table serves every peer.
    static const std::unordered_map<std::string, std::string> table = [] {
        std::unordered_map<std::string, std::string> t;
        // emplace keeps the first value for a key, so the order of these loops is an order of
        // precedence: a "map" row added to a later table would be ignored in favour of "Карта"
        // here. Keys go in exactly as written and must already be lower case, or no lookup will
        // find them. The siege rows are not merged in; GetLocalizedString searches them
        // separately.
        for (const auto& [key, value] : kRussianRows) t.emplace(key, value);
        for (const auto& [key, value] : kSandboxRussianRows) t.emplace(key, value);
        for (const auto& [key, value] : kRussianRowsForEnglishTexts) t.emplace(key, value);
        return t;
    }();
    return table;
}

// The whole text must match a key: "Play" becomes "play" and gives "Играть", while "Play now"
// finds nothing and comes back unchanged. Capitals in the result come from the table, so "Pause
// menu" gives "МЕНЮ ПАУЗЫ". Texts with a placeholder must be looked up before it is filled in: the
// key holds "{0}s", which a text already reading "5s" would miss. The translation keeps its "{0}"
// for the caller to fill.
std::string LanguageManager::GetLocalizedString(const std::string& original) {
    // Returns before the lower-casing and the lookup, so the table is not built on this path.
    if (Language == 0) return original;
    const auto& table = RussianLanguage();
    const std::string key = Utf::ToLower(original);
    auto it = table.find(key);
    if (it != table.end()) return it->second;
    // Reached only when the merged table has no match, so a key present in both would take its
    // value from that table. The list is short enough for a linear scan.
    for (const auto& [k, value] : kSiegeRussianRows)
        if (key == k) return value;
    // Returns the original rather than key, so an untranslated text keeps its capitals.
    return original;
}

void LanguageManager::ChangeLanguage(int id) {
    // Choosing the current id again raises no event and rebuilds nothing. Any two different ids
    // trigger a full refresh, even if both are non-zero and so both mean Russian.
    if (id == Language) return;
    // Must be set before the refreshes below, because they translate through GetLocalizedString,
    // which reads it.
    Language = id;
    // There may be no settings screen at this moment; the change of language goes ahead without
    // it.
    if (SettingsManager* settings = SettingsManager::instance.get()) settings->ReloadSettings();
    // Comes after the settings rebuild, so texts registered during it are covered too, and before
    // the event, so listeners find the registered texts already translated.
    LocalizedText::LocalizeAll();
    LanguageChanged.Invoke();
}

int LanguageManager::LanguageForSystem(const std::string& languageCode) {
    // The comparison is exact: "ru" gives 1, but "RU" or "ru-RU" gives 0.
    return languageCode == "be" || languageCode == "ru" || languageCode == "uk" ? 1 : 0;
}

void LanguageManager::ChooseFirstStartLanguage() {
    Preferences& prefs = Preferences::Current();
    // Any stored value counts as a choice, including 0, so a player who picked the texts as
    // written is not switched to Russian at a later start.
    if (prefs.HasKey(PreferenceKeys::Language)) return;
    // Only Russian is stored. For other system languages the key stays absent, so the check is
    // repeated at the next start and can still choose Russian if the system language has changed
    // by then.
    if (LanguageForSystem(SystemServices::SystemLanguage()) == 1) prefs.SetInt(PreferenceKeys::Language, 1);
}

void LanguageManager::Awake() {
    // One manager lives for the whole run; a copy arriving with a reloaded menu scene steps aside.
    if (LanguageManager* existing = instance.get(); existing && existing != this) {
        // Removes only this component, not its object, so whatever else sits on the copy stays in
        // the scene.
        Destroy(this);
        return;
    }
    instance = this;
    // Applies to the whole object, so other components beside the manager outlive scene changes as
    // well.
    DontDestroyOnLoad(gameObject());
}
