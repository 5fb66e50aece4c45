#include "sample/SampleScript.h"

#include "platform/Cp932.h"

namespace pellomir {

namespace {

// Maps 100, 120 and 900 are the listed ones; the views were picked to show a place, not the
// black outside a map. The NPC ids are lines of the built-in table whose archives the sample has.
constexpr const char* kLines[] = {
    "; Orlavane sample scenario, written by pellomir make-sample",
    "; 背景の行は bg,マップ番号,X,Y、台詞の行は キャラ番号,画像番号,名前,本文（</n> で改行）",
    "; pellomir storyboard script.txt --game-dir . --out storyboard で一覧にできます。",
    "",
    "＃ 第一幕　川辺の村",
    "bgm,3",
    "bg,100,4800,1920",
    "0,0,フェロ,やっと着いた。ここが川辺の村か。",
    "1,2,クエンナ,静かな村ね。</n>でも、何か隠している気がする。",
    "16,1,村人,旅の方ですか？</n>宿なら広場の向こうですよ。",
    "bg,100,4300,1700",
    "2,3,ドヴィク,\"Welcome, traveller! 鍛冶屋のドヴィクだ。</n>剣を見せてみな。\"",
    "9,4,ハプサ,ねえねえ、お兄ちゃんたち冒険者？",
    "16,83,漁師,川の水がこのところ濁っておる。",
    "bg,100,6000,1500",
    "3,1,ヤエル,川の上流から、誰かがこっちを見てる……。",
    "0,5,フェロ,追うぞ！",
    "wait,30",
    "fadeout,60",
    "",
    "＃ 第二幕　湖の森",
    "bg,120,2200,900",
    "7,0,オルサ,この森の奥の湖には、古い祠があるのですよ。",
    "8,5,ケルダー,油断するな。</n>森の奥は獣の縄張りだ。",
    "16,268,木こり,湖へ行くなら、日が暮れる前に戻りなされ。",
    "bg,120,3400,1200",
    "se,12",
    "10,2,ウェイリン,\"The old shrine... 古文書の通りだ。\"",
    "1,6,クエンナ,水の底に、光るものが見える。",
    "",
    "＃ 第三幕　街道",
    "bg,900,14000,5000",
    "wait,60",
    "bg,900,16000,8200",
    "16,428,商人,この先の町まで、護衛を頼めませんかね。",
    "3,7,ヤエル,任せて。</n>弓の腕なら誰にも負けないわ。",
    "16,485,子ども,また来てね！",
    "bg,900,12000,6000",
    "0,6,フェロ,さあ、行こう。",
    "; おわり",
};

}  // namespace

std::string SampleScriptBytes()
{
    std::string bytes;
    for (const char* line : kLines) bytes += Utf8ToCp932(line) + "\r\n";
    return bytes;
}

}  // namespace pellomir
