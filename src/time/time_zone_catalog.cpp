#include "time/time_zone_catalog.h"

#include "engine/engine.h"
#include "time/time_zone_database.h"
#include "time/time_zone_helper.h"
#include "time/utils_zones.h"

#include <QHash>


#include <algorithm>
#include <array>

namespace {

// IANA id (older spellings where those are customary) to Chinese city or place name.
constexpr std::pair<const char16_t*, const char16_t*> kCityNames[] = {
    {u"Africa/Abidjan", u"阿比让"},
    {u"Africa/Accra", u"阿克拉"},
    {u"Africa/Addis_Ababa", u"亚的斯亚贝巴"},
    {u"Africa/Algiers", u"阿尔及尔"},
    {u"Africa/Asmera", u"阿斯马拉"},
    {u"Africa/Bamako", u"巴马科"},
    {u"Africa/Bangui", u"班吉"},
    {u"Africa/Banjul", u"班珠尔"},
    {u"Africa/Bissau", u"比绍"},
    {u"Africa/Blantyre", u"布兰太尔"},
    {u"Africa/Brazzaville", u"布拉柴维尔"},
    {u"Africa/Bujumbura", u"布琼布拉"},
    {u"Africa/Cairo", u"开罗"},
    {u"Africa/Casablanca", u"卡萨布兰卡"},
    {u"Africa/Ceuta", u"休达"},
    {u"Africa/Conakry", u"科纳克里"},
    {u"Africa/Dakar", u"达喀尔"},
    {u"Africa/Dar_es_Salaam", u"达累斯萨拉姆"},
    {u"Africa/Djibouti", u"吉布提"},
    {u"Africa/Douala", u"杜阿拉"},
    {u"Africa/El_Aaiun", u"阿尤恩"},
    {u"Africa/Freetown", u"弗里敦"},
    {u"Africa/Gaborone", u"哈博罗内"},
    {u"Africa/Harare", u"哈拉雷"},
    {u"Africa/Johannesburg", u"约翰内斯堡"},
    {u"Africa/Juba", u"朱巴"},
    {u"Africa/Kampala", u"坎帕拉"},
    {u"Africa/Khartoum", u"喀土穆"},
    {u"Africa/Kigali", u"基加利"},
    {u"Africa/Kinshasa", u"金沙萨"},
    {u"Africa/Lagos", u"拉各斯"},
    {u"Africa/Libreville", u"利伯维尔"},
    {u"Africa/Lome", u"洛美"},
    {u"Africa/Luanda", u"罗安达"},
    {u"Africa/Lubumbashi", u"卢本巴希"},
    {u"Africa/Lusaka", u"卢萨卡"},
    {u"Africa/Malabo", u"马拉博"},
    {u"Africa/Maputo", u"马普托"},
    {u"Africa/Maseru", u"马塞卢"},
    {u"Africa/Mbabane", u"姆巴巴内"},
    {u"Africa/Mogadishu", u"摩加迪沙"},
    {u"Africa/Monrovia", u"蒙罗维亚"},
    {u"Africa/Nairobi", u"内罗毕"},
    {u"Africa/Ndjamena", u"恩贾梅纳"},
    {u"Africa/Niamey", u"尼亚美"},
    {u"Africa/Nouakchott", u"努瓦克肖特"},
    {u"Africa/Ouagadougou", u"瓦加杜古"},
    {u"Africa/Porto-Novo", u"波多诺伏"},
    {u"Africa/Sao_Tome", u"圣多美"},
    {u"Africa/Tripoli", u"的黎波里"},
    {u"Africa/Tunis", u"突尼斯"},
    {u"Africa/Windhoek", u"温得和克"},
    {u"America/Adak", u"埃达克"},
    {u"America/Anchorage", u"安克雷奇"},
    {u"America/Anguilla", u"安圭拉"},
    {u"America/Antigua", u"安提瓜"},
    {u"America/Araguaina", u"阿拉瓜伊纳"},
    {u"America/Argentina/La_Rioja", u"拉里奥哈"},
    {u"America/Argentina/Rio_Gallegos", u"里奥加耶戈斯"},
    {u"America/Argentina/Salta", u"萨尔塔"},
    {u"America/Argentina/San_Juan", u"圣胡安"},
    {u"America/Argentina/San_Luis", u"圣路易斯"},
    {u"America/Argentina/Tucuman", u"图库曼"},
    {u"America/Argentina/Ushuaia", u"乌斯怀亚"},
    {u"America/Aruba", u"阿鲁巴"},
    {u"America/Asuncion", u"亚松森"},
    {u"America/Bahia", u"巴伊亚"},
    {u"America/Bahia_Banderas", u"巴伊亚班德拉斯"},
    {u"America/Barbados", u"巴巴多斯"},
    {u"America/Belem", u"贝伦"},
    {u"America/Belize", u"伯利兹"},
    {u"America/Blanc-Sablon", u"布兰克萨布隆"},
    {u"America/Boa_Vista", u"博阿维斯塔"},
    {u"America/Bogota", u"波哥大"},
    {u"America/Boise", u"博伊西"},
    {u"America/Buenos_Aires", u"布宜诺斯艾利斯"},
    {u"America/Cambridge_Bay", u"剑桥湾"},
    {u"America/Campo_Grande", u"大坎普"},
    {u"America/Cancun", u"坎昆"},
    {u"America/Caracas", u"加拉加斯"},
    {u"America/Catamarca", u"卡塔马卡"},
    {u"America/Cayenne", u"卡宴"},
    {u"America/Cayman", u"开曼"},
    {u"America/Chicago", u"芝加哥"},
    {u"America/Chihuahua", u"奇瓦瓦"},
    {u"America/Ciudad_Juarez", u"华雷斯城"},
    {u"America/Coral_Harbour", u"阿蒂科肯"},
    {u"America/Cordoba", u"科尔多瓦"},
    {u"America/Costa_Rica", u"哥斯达黎加"},
    {u"America/Coyhaique", u"科伊艾克"},
    {u"America/Creston", u"克雷斯顿"},
    {u"America/Cuiaba", u"库亚巴"},
    {u"America/Curacao", u"库拉索"},
    {u"America/Danmarkshavn", u"丹马沙文"},
    {u"America/Dawson", u"道森"},
    {u"America/Dawson_Creek", u"道森克里克"},
    {u"America/Denver", u"丹佛"},
    {u"America/Detroit", u"底特律"},
    {u"America/Dominica", u"多米尼克"},
    {u"America/Edmonton", u"埃德蒙顿"},
    {u"America/Eirunepe", u"依伦尼贝"},
    {u"America/El_Salvador", u"萨尔瓦多"},
    {u"America/Fort_Nelson", u"纳尔逊堡"},
    {u"America/Fortaleza", u"福塔雷萨"},
    {u"America/Glace_Bay", u"格莱斯贝"},
    {u"America/Godthab", u"努克"},
    {u"America/Goose_Bay", u"古斯湾"},
    {u"America/Grand_Turk", u"大特克"},
    {u"America/Grenada", u"格林纳达"},
    {u"America/Guadeloupe", u"瓜德罗普"},
    {u"America/Guatemala", u"危地马拉"},
    {u"America/Guayaquil", u"瓜亚基尔"},
    {u"America/Guyana", u"圭亚那"},
    {u"America/Halifax", u"哈利法克斯"},
    {u"America/Havana", u"哈瓦那"},
    {u"America/Hermosillo", u"埃莫西约"},
    {u"America/Indiana/Knox", u"诺克斯"},
    {u"America/Indiana/Marengo", u"马伦戈"},
    {u"America/Indiana/Petersburg", u"彼得斯堡"},
    {u"America/Indiana/Tell_City", u"特尔城"},
    {u"America/Indiana/Vevay", u"维维"},
    {u"America/Indiana/Vincennes", u"文森斯"},
    {u"America/Indiana/Winamac", u"威纳马克"},
    {u"America/Indianapolis", u"印第安纳波利斯"},
    {u"America/Inuvik", u"伊努维克"},
    {u"America/Iqaluit", u"伊魁特"},
    {u"America/Jamaica", u"牙买加"},
    {u"America/Jujuy", u"胡胡伊"},
    {u"America/Juneau", u"朱诺"},
    {u"America/Kentucky/Monticello", u"蒙蒂塞洛"},
    {u"America/Kralendijk", u"克拉伦代克"},
    {u"America/La_Paz", u"拉巴斯"},
    {u"America/Lima", u"利马"},
    {u"America/Los_Angeles", u"洛杉矶"},
    {u"America/Louisville", u"路易斯维尔"},
    {u"America/Lower_Princes", u"下太子区"},
    {u"America/Maceio", u"马塞约"},
    {u"America/Managua", u"马那瓜"},
    {u"America/Manaus", u"马瑙斯"},
    {u"America/Marigot", u"马里戈特"},
    {u"America/Martinique", u"马提尼克"},
    {u"America/Matamoros", u"马塔莫罗斯"},
    {u"America/Mazatlan", u"马萨特兰"},
    {u"America/Mendoza", u"门多萨"},
    {u"America/Menominee", u"梅诺米尼"},
    {u"America/Merida", u"梅里达"},
    {u"America/Metlakatla", u"梅特拉卡特拉"},
    {u"America/Mexico_City", u"墨西哥城"},
    {u"America/Miquelon", u"密克隆"},
    {u"America/Moncton", u"蒙克顿"},
    {u"America/Monterrey", u"蒙特雷"},
    {u"America/Montevideo", u"蒙得维的亚"},
    {u"America/Montserrat", u"蒙特塞拉特"},
    {u"America/Nassau", u"拿骚"},
    {u"America/New_York", u"纽约"},
    {u"America/Nome", u"诺姆"},
    {u"America/Noronha", u"洛罗尼亚"},
    {u"America/North_Dakota/Beulah", u"比尤拉"},
    {u"America/North_Dakota/Center", u"森特"},
    {u"America/North_Dakota/New_Salem", u"新塞勒姆"},
    {u"America/Ojinaga", u"奥希纳加"},
    {u"America/Panama", u"巴拿马"},
    {u"America/Paramaribo", u"帕拉马里博"},
    {u"America/Phoenix", u"凤凰城"},
    {u"America/Port-au-Prince", u"太子港"},
    {u"America/Port_of_Spain", u"西班牙港"},
    {u"America/Porto_Velho", u"韦柳港"},
    {u"America/Puerto_Rico", u"波多黎各"},
    {u"America/Punta_Arenas", u"蓬塔阿雷纳斯"},
    {u"America/Rankin_Inlet", u"兰今湾"},
    {u"America/Recife", u"累西腓"},
    {u"America/Regina", u"里贾纳"},
    {u"America/Resolute", u"雷索卢特"},
    {u"America/Rio_Branco", u"里奥布朗库"},
    {u"America/Santarem", u"圣塔伦"},
    {u"America/Santiago", u"圣地亚哥"},
    {u"America/Santo_Domingo", u"圣多明各"},
    {u"America/Sao_Paulo", u"圣保罗"},
    {u"America/Scoresbysund", u"斯科斯比松"},
    {u"America/Sitka", u"锡特卡"},
    {u"America/St_Barthelemy", u"圣巴泰勒米"},
    {u"America/St_Johns", u"圣约翰斯"},
    {u"America/St_Kitts", u"圣基茨"},
    {u"America/St_Lucia", u"圣卢西亚"},
    {u"America/St_Thomas", u"圣托马斯"},
    {u"America/St_Vincent", u"圣文森特"},
    {u"America/Swift_Current", u"斯威夫特卡伦特"},
    {u"America/Tegucigalpa", u"特古西加尔巴"},
    {u"America/Thule", u"图勒"},
    {u"America/Tijuana", u"蒂华纳"},
    {u"America/Toronto", u"多伦多"},
    {u"America/Tortola", u"托尔托拉"},
    {u"America/Vancouver", u"温哥华"},
    {u"America/Whitehorse", u"怀特霍斯"},
    {u"America/Winnipeg", u"温尼伯"},
    {u"America/Yakutat", u"亚库塔特"},
    {u"Antarctica/Casey", u"凯西站"},
    {u"Antarctica/Davis", u"戴维斯站"},
    {u"Antarctica/DumontDUrville", u"迪蒙·迪维尔站"},
    {u"Antarctica/Macquarie", u"麦夸里岛"},
    {u"Antarctica/Mawson", u"莫森站"},
    {u"Antarctica/McMurdo", u"麦克默多站"},
    {u"Antarctica/Palmer", u"帕默站"},
    {u"Antarctica/Rothera", u"罗瑟拉站"},
    {u"Antarctica/Syowa", u"昭和站"},
    {u"Antarctica/Troll", u"特罗尔站"},
    {u"Antarctica/Vostok", u"沃斯托克站"},
    {u"Arctic/Longyearbyen", u"朗伊尔城"},
    {u"Asia/Aden", u"亚丁"},
    {u"Asia/Almaty", u"阿拉木图"},
    {u"Asia/Amman", u"安曼"},
    {u"Asia/Anadyr", u"阿纳德尔"},
    {u"Asia/Aqtau", u"阿克套"},
    {u"Asia/Aqtobe", u"阿克托别"},
    {u"Asia/Ashgabat", u"阿什哈巴德"},
    {u"Asia/Atyrau", u"阿特劳"},
    {u"Asia/Baghdad", u"巴格达"},
    {u"Asia/Bahrain", u"巴林"},
    {u"Asia/Baku", u"巴库"},
    {u"Asia/Bangkok", u"曼谷"},
    {u"Asia/Barnaul", u"巴尔瑙尔"},
    {u"Asia/Beirut", u"贝鲁特"},
    {u"Asia/Bishkek", u"比什凯克"},
    {u"Asia/Brunei", u"文莱"},
    {u"Asia/Calcutta", u"加尔各答"},
    {u"Asia/Chita", u"赤塔"},
    {u"Asia/Colombo", u"科伦坡"},
    {u"Asia/Damascus", u"大马士革"},
    {u"Asia/Dhaka", u"达卡"},
    {u"Asia/Dili", u"帝力"},
    {u"Asia/Dubai", u"迪拜"},
    {u"Asia/Dushanbe", u"杜尚别"},
    {u"Asia/Famagusta", u"法马古斯塔"},
    {u"Asia/Gaza", u"加沙"},
    {u"Asia/Hebron", u"希伯伦"},
    {u"Asia/Hong_Kong", u"香港"},
    {u"Asia/Hovd", u"科布多"},
    {u"Asia/Irkutsk", u"伊尔库茨克"},
    {u"Asia/Jakarta", u"雅加达"},
    {u"Asia/Jayapura", u"查亚普拉"},
    {u"Asia/Jerusalem", u"耶路撒冷"},
    {u"Asia/Kabul", u"喀布尔"},
    {u"Asia/Kamchatka", u"堪察加"},
    {u"Asia/Karachi", u"卡拉奇"},
    {u"Asia/Katmandu", u"加德满都"},
    {u"Asia/Khandyga", u"汉德加"},
    {u"Asia/Krasnoyarsk", u"克拉斯诺亚尔斯克"},
    {u"Asia/Kuala_Lumpur", u"吉隆坡"},
    {u"Asia/Kuching", u"古晋"},
    {u"Asia/Kuwait", u"科威特"},
    {u"Asia/Macau", u"澳门"},
    {u"Asia/Magadan", u"马加丹"},
    {u"Asia/Makassar", u"望加锡"},
    {u"Asia/Manila", u"马尼拉"},
    {u"Asia/Muscat", u"马斯喀特"},
    {u"Asia/Nicosia", u"尼科西亚"},
    {u"Asia/Novokuznetsk", u"新库兹涅茨克"},
    {u"Asia/Novosibirsk", u"新西伯利亚"},
    {u"Asia/Omsk", u"鄂木斯克"},
    {u"Asia/Oral", u"乌拉尔"},
    {u"Asia/Phnom_Penh", u"金边"},
    {u"Asia/Pontianak", u"坤甸"},
    {u"Asia/Pyongyang", u"平壤"},
    {u"Asia/Qatar", u"卡塔尔"},
    {u"Asia/Qostanay", u"科斯塔奈"},
    {u"Asia/Qyzylorda", u"克孜勒奥尔达"},
    {u"Asia/Rangoon", u"仰光"},
    {u"Asia/Riyadh", u"利雅得"},
    {u"Asia/Saigon", u"胡志明市"},
    {u"Asia/Sakhalin", u"萨哈林"},
    {u"Asia/Samarkand", u"撒马尔罕"},
    {u"Asia/Seoul", u"首尔"},
    {u"Asia/Shanghai", u"上海"},
    {u"Asia/Singapore", u"新加坡"},
    {u"Asia/Srednekolymsk", u"中科雷姆斯克"},
    {u"Asia/Taipei", u"台北"},
    {u"Asia/Tashkent", u"塔什干"},
    {u"Asia/Tbilisi", u"第比利斯"},
    {u"Asia/Tehran", u"德黑兰"},
    {u"Asia/Thimphu", u"廷布"},
    {u"Asia/Tokyo", u"东京"},
    {u"Asia/Tomsk", u"托木斯克"},
    {u"Asia/Ulaanbaatar", u"乌兰巴托"},
    {u"Asia/Urumqi", u"乌鲁木齐"},
    {u"Asia/Ust-Nera", u"乌斯季涅拉"},
    {u"Asia/Vientiane", u"万象"},
    {u"Asia/Vladivostok", u"海参崴"},
    {u"Asia/Yakutsk", u"雅库茨克"},
    {u"Asia/Yekaterinburg", u"叶卡捷琳堡"},
    {u"Asia/Yerevan", u"埃里温"},
    {u"Atlantic/Azores", u"亚速尔群岛"},
    {u"Atlantic/Bermuda", u"百慕大"},
    {u"Atlantic/Canary", u"加那利群岛"},
    {u"Atlantic/Cape_Verde", u"佛得角"},
    {u"Atlantic/Faeroe", u"法罗群岛"},
    {u"Atlantic/Madeira", u"马德拉"},
    {u"Atlantic/Reykjavik", u"雷克雅未克"},
    {u"Atlantic/South_Georgia", u"南乔治亚岛"},
    {u"Atlantic/St_Helena", u"圣赫勒拿"},
    {u"Atlantic/Stanley", u"斯坦利"},
    {u"Australia/Adelaide", u"阿德莱德"},
    {u"Australia/Brisbane", u"布里斯班"},
    {u"Australia/Broken_Hill", u"布罗肯希尔"},
    {u"Australia/Darwin", u"达尔文"},
    {u"Australia/Eucla", u"尤克拉"},
    {u"Australia/Hobart", u"霍巴特"},
    {u"Australia/Lindeman", u"林德曼"},
    {u"Australia/Lord_Howe", u"豪勋爵岛"},
    {u"Australia/Melbourne", u"墨尔本"},
    {u"Australia/Perth", u"珀斯"},
    {u"Australia/Sydney", u"悉尼"},
    {u"Europe/Amsterdam", u"阿姆斯特丹"},
    {u"Europe/Andorra", u"安道尔"},
    {u"Europe/Astrakhan", u"阿斯特拉罕"},
    {u"Europe/Athens", u"雅典"},
    {u"Europe/Belgrade", u"贝尔格莱德"},
    {u"Europe/Berlin", u"柏林"},
    {u"Europe/Bratislava", u"布拉迪斯拉发"},
    {u"Europe/Brussels", u"布鲁塞尔"},
    {u"Europe/Bucharest", u"布加勒斯特"},
    {u"Europe/Budapest", u"布达佩斯"},
    {u"Europe/Busingen", u"布辛根"},
    {u"Europe/Chisinau", u"基希讷乌"},
    {u"Europe/Copenhagen", u"哥本哈根"},
    {u"Europe/Dublin", u"都柏林"},
    {u"Europe/Gibraltar", u"直布罗陀"},
    {u"Europe/Guernsey", u"根西岛"},
    {u"Europe/Helsinki", u"赫尔辛基"},
    {u"Europe/Isle_of_Man", u"马恩岛"},
    {u"Europe/Istanbul", u"伊斯坦布尔"},
    {u"Europe/Jersey", u"泽西岛"},
    {u"Europe/Kaliningrad", u"加里宁格勒"},
    {u"Europe/Kiev", u"基辅"},
    {u"Europe/Kirov", u"基洛夫"},
    {u"Europe/Lisbon", u"里斯本"},
    {u"Europe/Ljubljana", u"卢布尔雅那"},
    {u"Europe/London", u"伦敦"},
    {u"Europe/Luxembourg", u"卢森堡"},
    {u"Europe/Madrid", u"马德里"},
    {u"Europe/Malta", u"马耳他"},
    {u"Europe/Mariehamn", u"玛丽港"},
    {u"Europe/Minsk", u"明斯克"},
    {u"Europe/Monaco", u"摩纳哥"},
    {u"Europe/Moscow", u"莫斯科"},
    {u"Europe/Oslo", u"奥斯陆"},
    {u"Europe/Paris", u"巴黎"},
    {u"Europe/Podgorica", u"波德戈里察"},
    {u"Europe/Prague", u"布拉格"},
    {u"Europe/Riga", u"里加"},
    {u"Europe/Rome", u"罗马"},
    {u"Europe/Samara", u"萨马拉"},
    {u"Europe/San_Marino", u"圣马力诺"},
    {u"Europe/Sarajevo", u"萨拉热窝"},
    {u"Europe/Saratov", u"萨拉托夫"},
    {u"Europe/Simferopol", u"辛菲罗波尔"},
    {u"Europe/Skopje", u"斯科普里"},
    {u"Europe/Sofia", u"索非亚"},
    {u"Europe/Stockholm", u"斯德哥尔摩"},
    {u"Europe/Tallinn", u"塔林"},
    {u"Europe/Tirane", u"地拉那"},
    {u"Europe/Ulyanovsk", u"乌里扬诺夫斯克"},
    {u"Europe/Vaduz", u"瓦杜兹"},
    {u"Europe/Vatican", u"梵蒂冈"},
    {u"Europe/Vienna", u"维也纳"},
    {u"Europe/Vilnius", u"维尔纽斯"},
    {u"Europe/Volgograd", u"伏尔加格勒"},
    {u"Europe/Warsaw", u"华沙"},
    {u"Europe/Zagreb", u"萨格勒布"},
    {u"Europe/Zurich", u"苏黎世"},
    {u"Indian/Antananarivo", u"塔那那利佛"},
    {u"Indian/Chagos", u"查戈斯群岛"},
    {u"Indian/Christmas", u"圣诞岛"},
    {u"Indian/Cocos", u"科科斯群岛"},
    {u"Indian/Comoro", u"科摩罗"},
    {u"Indian/Kerguelen", u"凯尔盖朗群岛"},
    {u"Indian/Mahe", u"马埃岛"},
    {u"Indian/Maldives", u"马尔代夫"},
    {u"Indian/Mauritius", u"毛里求斯"},
    {u"Indian/Mayotte", u"马约特"},
    {u"Indian/Reunion", u"留尼汪"},
    {u"Pacific/Apia", u"阿皮亚"},
    {u"Pacific/Auckland", u"奥克兰"},
    {u"Pacific/Bougainville", u"布干维尔"},
    {u"Pacific/Chatham", u"查塔姆群岛"},
    {u"Pacific/Easter", u"复活节岛"},
    {u"Pacific/Efate", u"埃法特"},
    {u"Pacific/Enderbury", u"坎顿岛"},
    {u"Pacific/Fakaofo", u"法考福"},
    {u"Pacific/Fiji", u"斐济"},
    {u"Pacific/Funafuti", u"富纳富提"},
    {u"Pacific/Galapagos", u"加拉帕戈斯群岛"},
    {u"Pacific/Gambier", u"甘比尔群岛"},
    {u"Pacific/Guadalcanal", u"瓜达尔卡纳尔岛"},
    {u"Pacific/Guam", u"关岛"},
    {u"Pacific/Honolulu", u"檀香山"},
    {u"Pacific/Kiritimati", u"基里蒂马蒂"},
    {u"Pacific/Kosrae", u"科斯雷"},
    {u"Pacific/Kwajalein", u"夸贾林"},
    {u"Pacific/Majuro", u"马朱罗"},
    {u"Pacific/Marquesas", u"马克萨斯群岛"},
    {u"Pacific/Midway", u"中途岛"},
    {u"Pacific/Nauru", u"瑙鲁"},
    {u"Pacific/Niue", u"纽埃"},
    {u"Pacific/Norfolk", u"诺福克岛"},
    {u"Pacific/Noumea", u"努美阿"},
    {u"Pacific/Pago_Pago", u"帕果帕果"},
    {u"Pacific/Palau", u"帕劳"},
    {u"Pacific/Pitcairn", u"皮特凯恩群岛"},
    {u"Pacific/Ponape", u"波纳佩"},
    {u"Pacific/Port_Moresby", u"莫尔兹比港"},
    {u"Pacific/Rarotonga", u"拉罗汤加"},
    {u"Pacific/Saipan", u"塞班"},
    {u"Pacific/Tahiti", u"塔希提"},
    {u"Pacific/Tarawa", u"塔拉瓦"},
    {u"Pacific/Tongatapu", u"汤加塔布"},
    {u"Pacific/Truk", u"特鲁克群岛"},
    {u"Pacific/Wake", u"威克岛"},
    {u"Pacific/Wallis", u"瓦利斯"},
};

// Newer ids and the older ones the table uses.
constexpr std::pair<const char*, const char*> kAliases[] = {
    {"Asia/Kolkata", "Asia/Calcutta"},  {"Asia/Kathmandu", "Asia/Katmandu"},
    {"Asia/Yangon", "Asia/Rangoon"},    {"Asia/Ho_Chi_Minh", "Asia/Saigon"},
    {"Europe/Kyiv", "Europe/Kiev"},     {"America/Nuuk", "America/Godthab"},
    {"Pacific/Kanton", "Pacific/Enderbury"},
};

constexpr std::array<const char*, 8> kPinned = {"Asia/Shanghai",    "Asia/Tokyo",          "Asia/Singapore",
                                                "Europe/London",    "Europe/Paris",        "America/New_York",
                                                "America/Los_Angeles", "Australia/Sydney"};

const QHash<QString, QString>& cityNames() {
  static const QHash<QString, QString> table = [] {  // immutable once built
    QHash<QString, QString> names;
    for (const auto& [id, name] : kCityNames) names.insert(QString::fromUtf16(id), QString::fromUtf16(name));
    return names;
  }();
  return table;
}

int pinnedIndex(const QString& id) {
  for (size_t i = 0; i < kPinned.size(); ++i)
    if (id == QLatin1String(kPinned[i])) return int(i);
  return int(kPinned.size());
}

QString searchable(QString text) { return text.toLower().replace('_', ' '); }

}  // namespace

bool isKnownTimeZone(const QString& id) { return Utils::hasDatabaseTimezone(id); }

QString timeZoneUtcOffset(Duration offset) {
  const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(offset).count();
  const qint64 a = qAbs(minutes);
  return QStringLiteral("UTC") + (minutes < 0 ? '-' : '+') + QStringLiteral("%1").arg(a / 60, 2, 10, QLatin1Char('0')) +
         ':' + QStringLiteral("%1").arg(a % 60, 2, 10, QLatin1Char('0'));
}

QString timeZoneCityName(const QString& id) {
  if (id == QLatin1String("UTC") || id == QLatin1String("GMT") || id == QLatin1String("Etc/UTC") ||
      id == QLatin1String("Etc/GMT"))
    return QStringLiteral("协调世界时");
  if (id.startsWith(QLatin1String("Etc/GMT"))) {
    // The database's Etc zones have the sign reversed: Etc/GMT+8 is eight hours behind.
    QString rest = id.mid(7);
    if (rest.startsWith('+')) rest.remove(0, 1);
    bool ok = false;
    const int hours = rest.toInt(&ok);
    if (ok && !rest.isEmpty()) return timeZoneUtcOffset(std::chrono::hours(-hours));
  }
  const auto& names = cityNames();
  if (auto it = names.constFind(id); it != names.constEnd()) return *it;
  for (const auto& [alias, key] : kAliases)
    if (id == QLatin1String(alias)) return names.value(QString::fromLatin1(key));
  return id.section('/', -1).replace('_', ' ');
}

bool TimeZoneChoice::matches(const QString& query) const {
  const QString q = searchable(query.trimmed());
  if (q.isEmpty()) return true;
  QString text = _cityName + ' ' + _id + ' ' + offset() + ' ';
  if (_id == QLatin1String("Asia/Shanghai")) text += QStringLiteral("北京 beijing");
  return searchable(text).contains(q);
}

std::vector<TimeZoneChoice> timeZoneChoices(const DateTime& at) {
  std::vector<TimeZoneChoice> choices;
  for (const QString& id : TimeZoneDatabase::instance().ids()) {
    if (auto rules = Utils::databaseTimezone(id)) choices.emplace_back(id, timeZoneCityName(id), ZonedDateTime(at, rules));
  }
  std::sort(choices.begin(), choices.end(), [](const TimeZoneChoice& a, const TimeZoneChoice& b) {
    const int pa = pinnedIndex(a.id()), pb = pinnedIndex(b.id());
    if (pa == int(kPinned.size()) && pb == int(kPinned.size())) return a.id() < b.id();
    return pa < pb;
  });
  return choices;
}

namespace Utils {

const QStringList& getAllTimezones(Engine& engine) {
  return engine.get<TimeZoneHelper>().allTimezones(engine.clock().nowMicros());
}

QString getTimezoneDisplay(Engine& engine, const QString& zone) {
  const DateTime now = DateTime::now(engine.clock());
  const auto rules = resolveTimezoneLocation(zone, {}, now.year());
  if (!rules) return zone;
  const qint64 offset = rules->offsetSecondsAtMicros(now.microsecondsSinceEpoch());
  const QString name = zone.contains('/') ? zone.section('/', -1).replace('_', ' ') : zone;
  const qint64 minutes = qAbs(offset) / 60;
  return name + QStringLiteral(" (GMT") + (offset < 0 ? '-' : '+') +
         QStringLiteral("%1").arg(minutes / 60, 2, 10, QLatin1Char('0')) + ':' +
         QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0')) + ')';
}

}  // namespace Utils
