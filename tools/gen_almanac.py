#!/usr/bin/env python3
"""Builds the almanac tables of src/lunar/calendar/util/almanac_data.cpp from the rule
tables in tools/almanac/:

- spirits.tsv         the day's auspicious and inauspicious spirits by month (协纪辨方书 tables)
- officers.tsv        suitable/avoided activities of the twelve day officers (建除十二值)
- yiji_modifiers.tsv  how some spirits change those lists
- shared_records.tsv  the day whose two month branches share one suitable/avoid record

Output formats (read by LunarUtil):
- DAY_YI_JI: records "DD=MMMMMMMMMM:YY…,JJ…" back to back; DD the day's sexagenary index,
  the M run the sexagenary indexes of the months the record holds (the five stems of one
  month branch, or of two for a shared record), then the activity codes; all two-digit
  upper-case hex. Every day has one record per month branch (720), less one for each
  pair of branches in shared_records.tsv.
- DAY_SHEN_SHA: twelve strings for the month branches 寅 … 丑, each ";DD" + spirit codes
  for the sixty days.

Run: python3 tools/gen_almanac.py   (then rebuild; tests check the reference records)
     python3 tools/gen_almanac.py --check   (exit 1 when the checked-in file is out of date)
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
RULES = os.path.join(HERE, 'almanac')
OUT = os.path.join(HERE, '../src/lunar/calendar/util/almanac_data.cpp')

GAN = '甲乙丙丁戊己庚辛壬癸'
ZHI = '子丑寅卯辰巳午未申酉戌亥'
JIA_ZI = [GAN[i % 10] + ZHI[i % 12] for i in range(60)]
MONTHS = '寅卯辰巳午未申酉戌亥子丑'  # month branches in month order 1..12
OFFICERS = '建除满平定执破危成收开闭'
TIAN_SHEN = ['青龙', '明堂', '天刑', '朱雀', '金匮', '天德', '白虎', '玉堂', '天牢', '玄武', '司命', '勾陈']
TIAN_SHEN_OFFSET = [4, 2, 0, 10, 8, 6, 4, 2, 0, 10, 8, 6]  # by month branch 子 … 亥

ACTIVITIES = ('祭祀 祈福 求嗣 开光 塑绘 齐醮 斋醮 沐浴 酬神 造庙 祀灶 焚香 谢土 出火 雕刻 嫁娶 '
              '订婚 纳采 问名 纳婿 归宁 安床 合帐 冠笄 订盟 进人口 裁衣 挽面 开容 修坟 启钻 破土 '
              '安葬 立碑 成服 除服 开生坟 合寿木 入殓 移柩 普渡 入宅 安香 安门 修造 起基 动土 上梁 '
              '竖柱 开井开池 作陂放水 拆卸 破屋 坏垣 补垣 伐木做梁 作灶 解除 开柱眼 穿屏扇架 盖屋合脊 开厕 造仓 塞穴 '
              '平治道涂 造桥 作厕 筑堤 开池 伐木 开渠 掘井 扫舍 放水 造屋 合脊 造畜稠 修门 定磉 作梁 '
              '修饰垣墙 架马 开市 挂匾 纳财 求财 开仓 买车 置产 雇佣 出货财 安机械 造车器 经络 酝酿 作染 '
              '鼓铸 造船 割蜜 栽种 取渔 结网 牧养 安碓磑 习艺 入学 理发 探病 见贵 乘船 渡水 针灸 '
              '出行 移徙 分居 剃头 整手足甲 纳畜 捕捉 畋猎 教牛马 会亲友 赴任 求医 治病 词讼 起基动土 破屋坏垣 '
              '盖屋 造仓库 立券交易 交易 立券 安机 会友 求医疗病 诸事不宜 馀事勿取 行丧 断蚁 归岫 无').split()
SPIRITS = ('天恩 鸣吠 母仓 不将 四相 鸣吠对 五合 三合 除神 月德 月空 月德合 月恩 时阴 五富 生气 '
           '金匮 相日 阴德 六合 益后 青龙 续世 明堂 王日 要安 官日 吉期 福德 六仪 金堂 宝光 '
           '民日 临日 天马 敬安 普护 驿马 天后 阳德 天喜 天医 司命 圣心 玉宇 守日 时德 解神 '
           '时阳 天仓 天巫 玉堂 福生 天德 天德合 天愿 天赦 天符 阴神 解除 '
           '五虚 五离 重日 复日 血支 天贼 土符 游祸 白虎 小耗 致死 河魁 劫煞 月煞 月建 往亡 '
           '大时 大败 咸池 厌对 招摇 九坎 九焦 天罡 死神 月害 死气 月破 大耗 天牢 元武 月厌 '
           '月虚 归忌 小时 天刑 朱雀 九空 天吏 地火 四击 大煞 勾陈 八专 灾煞 天火 血忌 土府 '
           '月刑 触水龙 地囊 八风 四废 四忌 四穷 五墓 阴错 四耗 阳错 孤辰 小会 大会 八龙 七鸟 '
           '九虎 六蛇 天狗 行狠 了戾 岁薄 逐阵 三丧 三阴 阴道冲阳 阴位 阴阳交破 阴阳俱错 阴阳击冲 鬼哭 单阴 '
           '绝阴 纯阳 阳错阴冲 七符 成日 孤阳 绝阳 纯阴 大退 四离 阳破阴冲').split()
assert len(ACTIVITIES) == 142 and len(SPIRITS) == 151


def rows(name):
    with open(os.path.join(RULES, name), encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if line and not line.startswith('#'):
                yield line.split('\t')


def season(month):  # month 1..12 → 0 spring … 3 winter
    return (month - 1) // 3


class Rule:
    def __init__(self, name, kind, rule, values):
        if name not in SPIRITS:
            raise SystemExit(f'unknown spirit {name}')
        self.name, self.kind, self.rule = name, kind, rule
        self.values = values.split(' ') if values else []
        expected = {'month_branch': 12, 'month_char': 12, 'month_days': 12, 'season_branch': 4,
                    'season_stem': 4, 'season_days': 4}.get(rule)
        if expected and len(self.values) != expected:
            raise SystemExit(f'{name}: {rule} needs {expected} values')

    def matches(self, month, day):
        """month 1..12 (寅 = 1), day 0..59."""
        gz = JIA_ZI[day]
        stem, branch = gz[0], gz[1]
        v = self.values
        if self.rule == 'days':
            return gz in v
        if self.rule == 'branch':
            return branch in v
        if self.rule == 'month_branch':
            return branch in v[month - 1]
        if self.rule == 'month_char':
            return v[month - 1] in (stem, branch)
        if self.rule == 'month_days':
            return gz in v[month - 1].split(',')
        if self.rule == 'season_branch':
            return branch in v[season(month)]
        if self.rule == 'season_stem':
            return stem in v[season(month)]
        if self.rule == 'season_days':
            return gz in v[season(month)].split(',')
        if self.rule == 'tianshen':
            month_branch = ZHI.index(MONTHS[month - 1])
            return TIAN_SHEN[(ZHI.index(branch) + TIAN_SHEN_OFFSET[month_branch]) % 12] == v[0]
        raise SystemExit(f'unknown rule {self.rule}')


def spirits_of(rules, month, day):
    names = []
    for kind in ('吉', '凶'):
        for r in rules:
            if r.kind == kind and r.matches(month, day) and r.name not in names:
                names.append(r.name)
    return names


def hex2(n):
    return f'{n & 0xFF:02X}'


def main():
    rules = [Rule(*r[:4]) for r in rows('spirits.tsv')]
    officers = {}
    for officer, yi, ji in rows('officers.tsv'):
        for name in yi.split() + ji.split():
            if name not in ACTIVITIES:
                raise SystemExit(f'unknown activity {name}')
        officers[officer] = (yi.split(), ji.split())
    modifiers = [(r[0], r[1], r[2].split() if len(r) > 2 else []) for r in rows('yiji_modifiers.tsv')]
    for spirit, _, names in modifiers:
        if spirit not in SPIRITS or any(n not in ACTIVITIES for n in names):
            raise SystemExit(f'unknown spirit or activity in modifier {spirit}')

    # Monthly spirit strings, months 寅 … 丑.
    shen_sha = []
    for month in range(1, 13):
        text = ''
        for day in range(60):
            text += ';' + hex2(day) + ''.join(hex2(SPIRITS.index(n)) for n in spirits_of(rules, month, day))
        shen_sha.append(text)

    # Suitable/avoid records: one per (day, month branch), in month order 寅 … 丑, even where
    # two branches give the same lists; only the pairs of shared_records.tsv share one record.
    shared = {}
    for day_name, branches in rows('shared_records.tsv'):
        first_branch, second_branch = branches.split()
        shared[(JIA_ZI.index(day_name), second_branch)] = first_branch

    def day_lists(day, month):
        branch = ZHI.index(MONTHS[month - 1])
        officer = OFFICERS[(ZHI.index(JIA_ZI[day][1]) - branch) % 12]
        yi, ji = list(officers[officer][0]), list(officers[officer][1])
        spirits = spirits_of(rules, month, day)
        for spirit, action, names in modifiers:
            if spirit not in spirits:
                continue
            if action == 'yi_front':
                yi = [n for n in names if n not in yi] + yi
            elif action == 'move_to_ji':
                moved = [n for n in yi if n in names]
                yi = [n for n in yi if n not in names]
                ji += [n for n in moved if n not in ji]
            elif action in ('yi_add', 'ji_add'):
                if ji == ['诸事不宜']:
                    continue
                if action == 'yi_add':
                    yi += [n for n in names if n not in yi and n not in ji]
                else:
                    yi = [n for n in yi if n not in names]
                    ji += [n for n in names if n not in ji]
            elif action == 'only':
                yi, ji = ['诸事不宜'], ['诸事不宜']
            else:
                raise SystemExit(f'unknown action {action}')
        return yi, ji

    def month_codes(branch_name):
        # The five month names of this branch, from (36 − 11·branch) onward.
        first = (36 - 11 * ZHI.index(branch_name)) % 60
        return ''.join(hex2((first + 12 * k) % 60) for k in range(5))

    def codes(names):
        return ''.join(hex2(ACTIVITIES.index(n)) for n in names)

    records = []
    for day in range(60):
        for month in range(1, 13):
            branch_name = MONTHS[month - 1]
            if (day, branch_name) in shared:
                continue  # written with its partner
            yi, ji = day_lists(day, month)
            months = month_codes(branch_name)
            partner = next((b for (d, b), a in shared.items() if d == day and a == branch_name), None)
            if partner:
                # One record for both months: suitable only what suits both, avoid what either avoids.
                yi2, ji2 = day_lists(day, MONTHS.index(partner) + 1)
                yi = [n for n in yi if n in yi2]
                ji = ji + [n for n in ji2 if n not in ji]
                months += month_codes(partner)
            records.append(hex2(day) + '=' + months + ':' + codes(yi) + ',' + codes(ji))
    table = ''.join(records)

    def literal(text, width=100):
        return '\n'.join(f'    "{text[i:i + width]}"' for i in range(0, len(text), width))

    shen_text = ',\n'.join(literal(s) for s in shen_sha)
    output = f'''// Generated by tools/gen_almanac.py from the rule tables in tools/almanac/; do not edit by hand.
// {len(records)} suitable/avoid records ({len(table)} characters) and twelve monthly spirit strings.
#include "lunar/calendar/util/almanac_tables.h"

namespace almanac_tables {{

extern const char* const DAY_YI_JI =
{literal(table)};

extern const std::array<const char*, 12> DAY_SHEN_SHA = {{
{shen_text}}};

}}  // namespace almanac_tables
'''
    missing = [e for e in ('30=192531010D:838454151A4C200C1E23221D212726,030F522E1F',
                           '00=2430000C18:8319000776262322200C1E1D,06292C2E1F') if e not in table]
    missing += [e for e in (';000002300F14156869717A3F', ';0A270728292A5B6364653F79')
                if e + ';' not in shen_sha[0]]
    for example in missing:
        print('example record MISSING', example)

    if '--check' in sys.argv[1:]:
        with open(OUT, encoding='utf-8') as f:
            current = f.read()
        if current != output:
            print(OUT, 'differs from what the rule tables give; run python3 tools/gen_almanac.py')
            return 1
        print(OUT, 'is up to date')
        return 1 if missing else 0

    with open(OUT, 'w', encoding='utf-8') as f:
        f.write(output)
    print('wrote', OUT, len(records), 'records,', len(table), 'characters; spirit strings',
          [len(s) for s in shen_sha])
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main())
