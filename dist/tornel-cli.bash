# bash completion for tornel-cli                           -*- shell-script -*-

_tornel_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -n | --size)
            COMPREPLY=($(compgen -W '2 4 8 16 32 64 128 256 512 1024 2048 4096 8192 16384' \
                -- "$cur"))
            return
            ;;
        --generate)
            COMPREPLY=($(compgen -W 're im reim zero' -- "$cur"))
            return
            ;;
        -j | --jobs)
            COMPREPLY=($(compgen -W "$(seq 1 "$(_ncpus)")" -- "$cur"))
            return
            ;;
        -o | --output)
            _filedir
            return
            ;;
        --rate | -h | --help | --version)
            return
            ;;
    esac

    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--size --fft --ifft --fft64 --numbered --no-reorder-fft
            --no-reorder-ifft --generate --output --jobs --spectrum --rate
            --decimal-comma --unicode-minus --progress --no-progress --quiet --help
            --version' -- "$cur"))
        return
    fi

    _filedir
} &&
    complete -F _tornel_cli tornel-cli

# ex: filetype=sh
