set(_ostrivan_label "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")

# Checks that a start address is https with a host name only. Sets OUT_VAR to
# an explanation when it is not, and to an empty string when it is fine.
function(ostrivan_check_start_url url out_var)
    set(_label "${_ostrivan_label}")
    if(NOT url MATCHES "^https://")
        set(_error "the scheme must be https")
    elseif(url MATCHES "^https://[^/?#]*@")
        set(_error "it must not carry user information")
    elseif(url MATCHES "^https://[^/?#]*:")
        set(_error "it must not name a port")
    elseif(url MATCHES "^https://[^/?#]*[/?#]")
        set(_error "it must be the host only: no path (not even \"/\"), query or fragment")
    elseif(NOT url MATCHES "^https://${_label}(\\.${_label})*$")
        set(_error "the host is not a valid host name")
    else()
        set(_error "")
    endif()
    set(${out_var} "${_error}" PARENT_SCOPE)
endfunction()

# Checks an origin that the business trusts beside its own site (a sign-in or
# payment provider): https, a host name and at most a port. Sets OUT_VAR as
# ostrivan_check_start_url does.
function(ostrivan_check_trusted_origin origin out_var)
    set(_label "${_ostrivan_label}")
    if(origin MATCHES "^https://[^/?#@]*:([0-9]+)$")
        set(_port "${CMAKE_MATCH_1}")
        string(REGEX REPLACE ":[0-9]+$" "" _host_only "${origin}")
        if(_port LESS 1 OR _port GREATER 65535 OR _port MATCHES "^0")
            set(_error "the port must be a number from 1 to 65535")
        else()
            ostrivan_check_start_url("${_host_only}" _error)
        endif()
    else()
        ostrivan_check_start_url("${origin}" _error)
        if(_error STREQUAL "it must not name a port")
            set(_error "the port must be a number from 1 to 65535")
        endif()
    endif()
    set(${out_var} "${_error}" PARENT_SCOPE)
endfunction()

# Checks that a language tag is one a browser sends: a language of two or
# three letters, an optional script of four and an optional region of two
# letters or three digits ("de", "de-AT", "zh-Hans-CN", "es-419").
function(ostrivan_check_language tag out_var)
    string(STRIP "${tag}" _tag)
    if(_tag STREQUAL "")
        set(_error "the list has an empty entry")
    elseif(NOT _tag MATCHES "^[A-Za-z][A-Za-z][A-Za-z]?(-[A-Za-z][A-Za-z][A-Za-z][A-Za-z])?(-([A-Za-z][A-Za-z]|[0-9][0-9][0-9]))?$")
        set(_error "a language tag is a language, an optional script and an optional region, as de-AT")
    else()
        set(_error "")
    endif()
    set(${out_var} "${_error}" PARENT_SCOPE)
endfunction()
