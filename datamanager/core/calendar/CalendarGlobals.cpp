// Every process-wide object of the calendar code, defined in one translation unit so that they
// are built in this order when the library is loaded: item-type texts, compiled patterns, the
// English weekday texts, the locale tables, the current lists and the era list.

#include "core/calendar/CalendarTexts.h"
#include "core/calendar/QZRDateTimeFormatterCommon.h"

namespace pelor::ubodatamanager {

// Holds the data shared by the calendar code: fixed item texts, compiled patterns and name tables
// by locale, followed by lists that start empty and can be changed at run time. The three tables
// use the same twenty locale keys, and a name's position is its meaning: January or Sunday is 0.
// The const objects are visible to other sources only through an extern declaration in an included
// header, since const at namespace level is otherwise local to its source. Initializers of globals
// in other sources must not read these objects, as the order between sources is not fixed.
const std::string ENTRY_TYPE_CELL = "cell";
const std::string ENTRY_TYPE_DAY = "day";
const std::string ENTRY_TYPE_WEEK = "week";

// The patterns are compiled once because building a std::regex costs far more than passing one
// around. A malformed expression raises std::regex_error during loading, where no caller can catch
// it, so a mistake in one of these texts ends the program at start. Matching only reads the
// objects, so threads can share them without a lock.
const std::regex patternDateCell(REGEX_DATE_CELL);
const std::regex patternCellOnlyMulti(REGEX_DATE_CELL_ONLY_MULTI);
const std::regex patternBasedMonth_Plus(REGEX_BASED_MONTH_PLUS);
const std::regex patternBasedMonth_Minus(REGEX_BASED_MONTH_MINUS);
const std::regex patternWcell(REGEX_WCELL);
const std::regex patternWeek(REGEX_WEEK);
const std::regex patternDay(REGEX_DAY);

// Holds the same texts as the en_US row of weekLocaleMap but as a separate object, so a change to
// one does not reach the other. SUN is 0 and SAT is 6.
const CalendarTextList WEEKDAY_TEXT_EN = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

// Each row has twelve names, January at 0 to December at 11, so month m counted from 1 is entry m
// - 1: month 3 in de_DE is entry 2, "Mrz". A text alone does not identify a month: "Mar" is entry
// 2 in en_US but entry 10, November, in fi_FI. Many names hold characters outside ASCII, so in
// UTF-8 their byte length exceeds the number of letters; "Fév" takes 4 bytes. A new locale needs a
// row here and in both weekday tables.
const CalendarLocaleMap monthLocaleMap = {
    {"ja_JP",
     {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"}},
    {"en_US", {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}},
    {"fr_FR", {"Jan", "Fév", "Mar", "Avr", "Mai", "Jun", "Jul", "Aoû", "Sep", "Oct", "Nov", "Déc"}},
    {"de_DE", {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"}},
    {"it_IT", {"Gen", "Feb", "Mar", "Apr", "Mag", "Giu", "Lug", "Ago", "Set", "Ott", "Nov", "Dic"}},
    {"es_ES", {"Ene", "Feb", "Mar", "Abr", "May", "Jun", "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"}},
    {"pt_BR", {"Jan", "Fev", "Mar", "Abr", "Mai", "Jun", "Jul", "Ago", "Set", "Out", "Nov", "Dez"}},
    {"nl_NL", {"Jan", "Feb", "Mrt", "Apr", "Mei", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dec"}},
    {"da_DK", {"Jan", "Feb", "Mar", "Apr", "Maj", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dec"}},
    {"nb_NO", {"Jan", "Feb", "Mar", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Des"}},
    {"sv_SE", {"Jan", "Feb", "Mar", "Apr", "Maj", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dec"}},
    {"fi_FI", {"Tam", "Hel", "Maa", "Huh", "Tou", "Kes", "Hei", "Elo", "Syy", "Lok", "Mar", "Jou"}},
    {"pl_PL", {"sty", "lut", "mar", "kwi", "maj", "cze", "lip", "sie", "wrz", "paź", "lis", "gru"}},
    {"cs_CZ", {"Led", "Úno", "Bře", "Dub", "Kvě", "Čer", "Črc", "Srp", "Zář", "Říj", "Lis", "Pro"}},
    {"ru_RU", {"Янв", "Фев", "Мар", "Апр", "Май", "Июн", "Июл", "Авг", "Сен", "Окт", "Ноя", "Дек"}},
    {"zh_CN",
     {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"}},
    {"zh_TW",
     {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"}},
    {"ko_KR",
     {"1월", "2월", "3월", "4월", "5월", "6월", "7월", "8월", "9월", "10월", "11월", "12월"}},
    {"th_TH",
     {"ม.ค.", "ก.พ.", "มี.ค.", "เม.ย.", "พ.ค.", "มิ.ย.", "ก.ค.", "ส.ค.", "ก.ย.", "ต.ค.", "พ.ย.",
      "ธ.ค."}},
    {"id_ID", {"Jan", "Feb", "Mar", "Apr", "Mei", "Jun", "Jul", "Agu", "Sep", "Okt", "Nov", "Des"}},
};

// Seven short names per row, Sunday first in each locale, even where calendars usually begin the
// week on Monday. Keep that order when adding a row, or the names shift against the day number.
// The position and the locale are both needed to read a name back: "SO" is Sunday, entry 0, in
// de_DE but Saturday, entry 6, in cs_CZ.
const CalendarLocaleMap weekLocaleMap = {
    {"ja_JP", {"日", "月", "火", "水", "木", "金", "土"}},
    {"en_US", {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"}},
    {"fr_FR", {"DIM", "LUN", "MAR", "MER", "JEU", "VEN", "SAM"}},
    {"de_DE", {"SO", "MO", "DI", "MI", "DO", "FR", "SA"}},
    {"it_IT", {"DOM", "LUN", "MAR", "MER", "GIO", "VEN", "SAB"}},
    {"es_ES", {"DOM", "LUN", "MAR", "MIÉ", "JUE", "VIE", "SÁB"}},
    {"pt_BR", {"DOM", "SEG", "TER", "QUA", "QUI", "SEX", "SÁB"}},
    {"nl_NL", {"ZO", "MA", "DI", "WO", "DO", "VR", "ZA"}},
    {"da_DK", {"SØN", "MAN", "TIR", "ONS", "TOR", "FRE", "LØR"}},
    {"nb_NO", {"SØN", "MAN", "TIR", "ONS", "TOR", "FRE", "LØR"}},
    {"sv_SE", {"SÖN", "MÅN", "TIS", "ONS", "TOR", "FRE", "LÖR"}},
    {"fi_FI", {"SU", "MA", "TI", "KE", "TO", "PE", "LA"}},
    {"pl_PL", {"NIE", "PON", "WTO", "ŚRO", "CZW", "PIĄ", "SOB"}},
    {"cs_CZ", {"NE", "PO", "ÚT", "ST", "ČT", "PÁ", "SO"}},
    {"ru_RU", {"ВС", "ПН", "ВТ", "СР", "ЧТ", "ПТ", "СБ"}},
    {"zh_CN", {"周日", "周一", "周二", "周三", "周四", "周五", "周六"}},
    {"zh_TW", {"週日", "週一", "週二", "週三", "週四", "週五", "週六"}},
    {"ko_KR", {"일", "월", "화", "수", "목", "금", "토"}},
    {"th_TH", {"อา.", "จ.", "อ.", "พ.", "พฤ.", "ศ.", "ส."}},
    {"id_ID", {"MIN", "SEN", "SEL", "RAB", "KAM", "JUM", "SAB"}},
};

// The long names follow the same Sunday-first order as the short ones, so one day number serves
// both tables: entry 3 in fr_FR is "MER" there and "Mercredi" here. Letter case follows each row,
// as in the lower-case fi_FI names, so comparisons between locales cannot rely on it.
const CalendarLocaleMap weekLongLocaleMap = {
    {"ja_JP", {"日曜日", "月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日"}},
    {"en_US", {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}},
    {"fr_FR", {"Dimanche", "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi"}},
    {"de_DE", {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"}},
    {"it_IT", {"Domenica", "Lunedì", "Martedì", "Mercoledì", "Giovedì", "Venerdì", "Sabato"}},
    {"es_ES", {"Domingo", "Lunes", "Martes", "Miércoles", "Jueves", "Viernes", "Sábado"}},
    {"pt_BR", {"Domingo", "Segunda-feira", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"}},
    {"nl_NL", {"Zondag", "Maandag", "Dinsdag", "Woensdag", "Donderdag", "Vrijdag", "Zaterdag"}},
    {"da_DK", {"Søndag", "Mandag", "Tirsdag", "Onsdag", "Torsdag", "Fredag", "Lørdag"}},
    {"nb_NO", {"Søndag", "Mandag", "Tirsdag", "Onsdag", "Torsdag", "Fredag", "Lørdag"}},
    {"sv_SE", {"Söndag", "Måndag", "Tisdag", "Onsdag", "Torsdag", "Fredag", "Lördag"}},
    {"fi_FI",
     {"sunnuntai", "maanantai", "tiistai", "keskiviikko", "torstai", "perjantai", "lauantai"}},
    {"pl_PL", {"Niedziela", "Poniedziałek", "Wtorek", "Środa", "Czwartek", "Piątek", "Sobota"}},
    {"cs_CZ", {"Neděle", "Pondělí", "Úterý", "Středa", "Čtvrtek", "Pátek", "Sobota"}},
    {"ru_RU", {"Воскресенье", "Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота"}},
    {"zh_CN", {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"}},
    {"zh_TW", {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"}},
    {"ko_KR", {"일요일", "월요일", "화요일", "수요일", "목요일", "금요일", "토요일"}},
    {"th_TH", {"วันอาทิตย์", "วันจันทร์", "วันอังคาร", "วันพุธ", "วันพฤหัสบดี", "วันศุกร์", "วันเสาร์"}},
    {"id_ID", {"Minggu", "Senin", "Selasa", "Rabu", "Kamis", "Jumat", "Sabtu"}},
};

// These three lists have no entries after loading, so reading a position before they are filled is
// out of range. They are not const and have no lock of their own; code that changes them while
// other threads read needs its own.
CalendarTextList monthTextList;
CalendarTextList daysOfWeekTextList;
CalendarTextList daysOfWeekLongTextList;

// A static data member that is not inline needs exactly one definition in the program, and this is
// it; a second one would break the link. The vector starts empty and, being defined last here, is
// destroyed before the other objects of this source.
std::vector<json::CJsonObject> QZRDateTimeFormatterCommon::gengoJsons;

}  // namespace pelor::ubodatamanager
