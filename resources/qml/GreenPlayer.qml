import QtQuick 2.12
import QtQuick.Controls 2.12

// The player window: the viewer whose gift runs now. Each new entry swipes in.
Rectangle {
    id: root
    color: "#00000000"

    ListModel {
        id: players
        ListElement { imageurl: "image/sample_avatar.png"; dgname: "欢迎光临"; dginfo: "x1 送礼物点亮通道"; gfimage: "1005.png" }
        ListElement { imageurl: "image/sample_avatar.png"; dgname: "等待礼物"; dginfo: "x1 感谢支持"; gfimage: "1006.png" }
    }

    SwipeView {
        id: view
        objectName: "view"
        anchors.fill: parent
        interactive: false
        Repeater {
            model: players
            Greenlist {
                image_src: imageurl
                text_name: dgname
                text_info: dginfo
                gift_image: gfimage
            }
        }
    }

    function slot_set(imageurl, srcname, textinfo, giftimages) {
        var entry = {"imageurl": imageurl, "dgname": srcname, "dginfo": textinfo, "gfimage": giftimages}
        if (view.currentIndex === 0) {
            players.set(1, entry)
            view.currentIndex = 1
        } else {
            players.set(0, entry)
            view.currentIndex = 0
        }
    }

    function entry(i) { return players.get(i).dgname }
    function pictureOf(i) { return players.get(i).imageurl }
    function page() { return view.currentIndex }
}
