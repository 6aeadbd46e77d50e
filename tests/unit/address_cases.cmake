# Which start addresses, trusted origins, web languages, client certificate
# filters and network devices configuring accepts: https with a host name
# only, a trusted origin may also name a port; a language tag as browsers
# send them; a filter's conditions on the subject's or the issuer's fields;
# a device's origin with its certificate's SHA-256 fingerprint.
include("${SOURCE_DIR}/cmake/OstrivanAddresses.cmake")

# check, address (a filter's conditions separated by |), accepted
set(cases
    "start https://ostrivan.test yes"
    "start https://pos.example-shop.co.uk yes"
    "start https://localhost yes"
    "start https://10.0.0.5 yes"
    "start http://ostrivan.test no"
    "start https://ostrivan.test/ no"
    "start https://ostrivan.test/till no"
    "start https://ostrivan.test:8443 no"
    "start https://ostrivan.test?x=1 no"
    "start https://ostrivan.test#top no"
    "start https://clerk:secret@ostrivan.test no"
    "start https:// no"
    "start https://-bad-.test no"
    "start https://ostrivan..test no"
    "start ostrivan.test no"
    "start HTTPS://ostrivan.test no"
    "origin https://signin.provider.test yes"
    "origin https://pay.provider.test:8443 yes"
    "origin https://pay.provider.test:1 yes"
    "origin https://pay.provider.test:65535 yes"
    "origin https://pay.provider.test:65536 no"
    "origin https://pay.provider.test:0 no"
    "origin https://pay.provider.test:08443 no"
    "origin https://pay.provider.test: no"
    "origin https://pay.provider.test:port no"
    "origin http://pay.provider.test no"
    "origin https://pay.provider.test/ no"
    "origin https://pay.provider.test:8443/checkout no"
    "origin https://user@pay.provider.test no"
    "origin https://user:pw@pay.provider.test:8443 no"
    "origin wss://pay.provider.test no"
    "origin https://*.provider.test no"
    "language de yes"
    "language de-AT yes"
    "language zh-Hans-CN yes"
    "language es-419 yes"
    "language uk-ua yes"
    "language de_AT no"
    "language german no"
    "language de-AT-x no"
    "language d no"
    "language de-A no"
    "certificate subject.CN=till-07 yes"
    "certificate subject.CN=Till 07 of Shop Ltd. yes"
    "certificate issuer.CN=Shop Till CA|subject.O=Shop, Ltd yes"
    "certificate subject.CN=a=b yes"
    "certificate subject.CN=till-07|issuer.CN=till-07 yes"
    "certificate subject.L=Wien|subject.OU=Tills|subject.O=Shop yes"
    "certificate subject.CN= no"
    "certificate subject.CN no"
    "certificate subject=till-07 no"
    "certificate CN=till-07 no"
    "certificate Subject.CN=till-07 no"
    "certificate subject.cn=till-07 no"
    "certificate subject.C=AT no"
    "certificate subject.emailAddress=till@shop.example no"
    "certificate subject.CN=till-07|subject.CN=till-08 no"
    "certificate subject.CN=till-07|| no"
    "certificate subject.CN=till-\"07\" no"
    "certificate subject.CN=till\\07 no"
    "device https://192.168.1.50=5F:2A:00:9C:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:01:02:03:04:05:06:07:08:09:0A:0B:0C yes"
    "device https://192.168.1.50:8043=5f:2a:00:9c:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff:00:01:02:03:04:05:06:07:08:09:0a:0b:0c yes"
    "device https://printer.shop.lan=5F:2A:00:9C:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:01:02:03:04:05:06:07:08:09:0A:0B:0C|https://192.168.1.51=5F:2A:00:9C:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:01:02:03:04:05:06:07:08:09:0A:0B:0C yes"
    "device https://192.168.1.50 no"
    "device https://192.168.1.50= no"
    "device https://192.168.1.50=5F:2A:00:9C:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00 no"
    "device https://192.168.1.50=5F2A009C112233445566778899AABBCCDDEEFF000102030405060708090A0B0C no"
    "device https://192.168.1.50=5F:2A:00:9C:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:01:02:03:04:05:06:07:08:09:0A:0B:0C:0D no"
    "device https://192.168.1.50=G5:2A:00:9C:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:01:02:03:04:05:06:07:08:09:0A:0B:0C no"
    "device http://192.168.1.50=5F:2A:00:9C:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:01:02:03:04:05:06:07:08:09:0A:0B:0C no"
    "device wss://192.168.1.50=5F:2A:00:9C:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:01:02:03:04:05:06:07:08:09:0A:0B:0C no"
    "device https://192.168.1.50/=5F:2A:00:9C:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:01:02:03:04:05:06:07:08:09:0A:0B:0C no"
    "device https://192.168.1.50:0=5F:2A:00:9C:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:01:02:03:04:05:06:07:08:09:0A:0B:0C no"
    "device https://192.168.1.50=5F:2A:00:9C:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:01:02:03:04:05:06:07:08:09:0A:0B:0C|https://192.168.1.50=5F:2A:00:9C:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:01:02:03:04:05:06:07:08:09:0A:0B:0C no"
    "device https://192.168.1.50=5F:2A:00:9C:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:01:02:03:04:05:06:07:08:09:0A:0B:0C|https://192.168.1.50=5f:2a:00:9c:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff:00:01:02:03:04:05:06:07:08:09:0a:0b:0c no"
    "device https://192.168.1.50=5F:2A:00:9C:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:01:02:03:04:05:06:07:08:09:0A:0B:0C|https://192.168.1.50=0B:2A:00:9C:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:01:02:03:04:05:06:07:08:09:0A:0B:17 yes"
    "device https://192.168.1.50=5F:2A:00:9C:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:01:02:03:04:05:06:07:08:09:0A:0B:0C|| no")

set(failures 0)
foreach(case IN LISTS cases)
    string(REGEX MATCH "^([a-z]+) (.*) (yes|no)$" case "${case}")
    set(check "${CMAKE_MATCH_1}")
    set(address "${CMAKE_MATCH_2}")
    set(expected "${CMAKE_MATCH_3}")
    if(check STREQUAL "device")
        string(REPLACE "|" ";" devices "${address}")
        ostrivan_check_network_devices("${devices}" error entry)
        if(error AND NOT entry AND NOT error MATCHES "empty entry")
            message(SEND_ERROR "device: no entry named for ${address}")
        endif()
    elseif(check STREQUAL "certificate")
        string(REPLACE "|" ";" filter "${address}")
        ostrivan_check_certificate_filter("${filter}" error entry)
        if(error AND NOT entry AND NOT error MATCHES "empty entry")
            message(SEND_ERROR "certificate: no entry named for ${address}")
        endif()
    elseif(check STREQUAL "start")
        ostrivan_check_start_url("${address}" error)
    elseif(check STREQUAL "language")
        ostrivan_check_language("${address}" error)
    else()
        ostrivan_check_trusted_origin("${address}" error)
    endif()
    if(error AND expected STREQUAL "yes")
        message(SEND_ERROR "${check}: rejected ${address}: ${error}")
        math(EXPR failures "${failures} + 1")
    elseif(NOT error AND expected STREQUAL "no")
        message(SEND_ERROR "${check}: accepted ${address}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures} address cases failed")
endif()
